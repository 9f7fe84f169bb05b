// What the tools that draw from a drag's start to its end share.
import type { LucideIcon } from "lucide-react";
import { createDragAnnotation, type DragAnnotation, type DragKind } from "../model/annotation";
import { dragKeepsMark } from "../model/operations";
import type { AnnotatorTool, ToolRequest } from "./tool";

/** A tool whose mark, of the kind of its name, spans the drag; a drag of 3 pixels or less keeps nothing. */
export function dragTool(
  kind: DragKind,
  icon: LucideIcon,
  textKey: string,
  keep: (mark: DragAnnotation) => ToolRequest = (mark) => ({ type: "commit", mark }),
): AnnotatorTool {
  return {
    id: kind,
    icon,
    textKey,
    press: ({ point }) => ({ type: "beginDrag", live: createDragAnnotation(kind, point) }),
    move: (start, point) => ({ type: "updateLive", live: createDragAnnotation(kind, start, point) }),
    release: (start, point) => (dragKeepsMark(start, point) ? keep(createDragAnnotation(kind, start, point)) : { type: "none" }),
  };
}
