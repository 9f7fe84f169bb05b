import { EyeOff } from "lucide-react";
import { dragTool } from "./dragTool";

export const redactTool = dragTool("redact", EyeOff, "redact");
