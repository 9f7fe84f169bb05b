import { Grid3x3 } from "lucide-react";
import { dragTool } from "./dragTool";

export const pixelateTool = dragTool("pixelate", Grid3x3, "pixelate");
