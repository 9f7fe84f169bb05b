import { Highlighter } from "lucide-react";
import { dragTool } from "./dragTool";

export const highlightTool = dragTool("highlight", Highlighter, "highlight");
