import { Droplets } from "lucide-react";
import { dragTool } from "./dragTool";

export const blurTool = dragTool("blur", Droplets, "blur");
