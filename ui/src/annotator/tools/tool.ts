// The one interface of the annotator's tools. A tool turns the pointer on the canvas into a
// request; the Annotator carries the request out. A tool keeps no state and draws nothing.
import type { LucideIcon } from "lucide-react";
import type { Annotation, AnnotationKind, DragAnnotation, Point, StampKind } from "../model/annotation";

/** The tool bar's ten tools by id: each makes the marks (or, for crop, the pending crop) of the kind of its name. */
export type AnnotationTool = AnnotationKind;

export interface PressInput {
  point: Point;
  /** The committed marks, in the order made. */
  marks: readonly Annotation[];
  stamp: StampKind;
}

export type ToolRequest =
  | { type: "none" }
  | { type: "commit"; mark: Annotation }
  | { type: "setPendingCrop"; crop: DragAnnotation }
  | { type: "beginDrag"; live: DragAnnotation }
  | { type: "updateLive"; live: DragAnnotation }
  | { type: "openTextEntry"; anchor: Point };

export interface AnnotatorTool {
  readonly id: AnnotationTool;
  readonly icon: LucideIcon;
  /** The string-table key of the button's text and tooltip. */
  readonly textKey: string;
  press(input: PressInput): ToolRequest;
  /** While a drag that this tool began goes on. */
  move(start: Point, point: Point): ToolRequest;
  /** The drag has ended; the Annotator ends it whatever is asked. */
  release(start: Point, point: Point): ToolRequest;
}

export const noRequest: ToolRequest = { type: "none" };
