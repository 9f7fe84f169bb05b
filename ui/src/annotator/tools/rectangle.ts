import { Square } from "lucide-react";
import { dragTool } from "./dragTool";

export const rectangleTool = dragTool("rectangle", Square, "rectangle");
