import { Crop } from "lucide-react";
import { dragTool } from "./dragTool";

/** A kept crop is not a mark: it becomes the pending crop, in place of any earlier one. */
export const cropTool = dragTool("crop", Crop, "crop", (crop) => ({ type: "setPendingCrop", crop }));
