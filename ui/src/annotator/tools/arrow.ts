import { ArrowUpRight } from "lucide-react";
import { dragTool } from "./dragTool";

export const arrowTool = dragTool("arrow", ArrowUpRight, "arrow");
