// What the tools that draw from a drag's start to its end share.
import type { LucideIcon } from "lucide-react";
import { createDragAnnotation, type DragAnnotation, type DragTool } from "../model/annotation";
import { dragKeepsMark } from "../model/operations";
import type { AnnotatorTool, ToolRequest } from "./tool";

/** A tool whose mark spans the drag; a drag of 3 canvas pixels or less keeps nothing. */
export function dragTool(
  id: DragTool,
  icon: LucideIcon,
  textKey: string,
  keep: (mark: DragAnnotation) => ToolRequest = (mark) => ({ type: "commit", mark }),
): AnnotatorTool {
  return {
    id,
    icon,
    textKey,
    press: ({ point }) => ({ type: "beginDrag", live: createDragAnnotation(id, point) }),
    move: (start, point) => ({ type: "updateLive", live: createDragAnnotation(id, start, point) }),
    release: (start, point) => (dragKeepsMark(start, point) ? keep(createDragAnnotation(id, start, point)) : { type: "none" }),
  };
}
