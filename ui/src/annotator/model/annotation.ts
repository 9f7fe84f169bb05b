// The marks drawn on an image, as readonly plain data in the image's own pixels (origin top left,
// x to the right, y down). Points may lie outside the image when a drag leaves it.

/** The shapes a mark can take; the tool that makes one is the tools' business, not the mark's. */
export type AnnotationKind =
  | "rectangle"
  | "arrow"
  | "highlight"
  | "redact"
  | "pixelate"
  | "blur"
  | "number"
  | "stamp"
  | "crop"
  | "text";

export type StampKind = "check" | "cross" | "star";

/** The marks that run from where a drag began to where it ends. */
export type DragKind = Exclude<AnnotationKind, "number" | "stamp" | "text">;

export interface Point {
  readonly x: number;
  readonly y: number;
}

interface MarkBase {
  readonly x1: number;
  readonly y1: number;
  readonly x2: number;
  readonly y2: number;
  /** Grows with every change, so that a changed mark is never taken for the earlier one. */
  readonly version: number;
}

export interface DragAnnotation extends MarkBase {
  readonly kind: DragKind;
}

export interface NumberAnnotation extends MarkBase {
  readonly kind: "number";
  /** A positive integer; a missing one is drawn as 1. */
  readonly number?: number;
}

export interface StampAnnotation extends MarkBase {
  readonly kind: "stamp";
  /** A missing kind is drawn as "check". */
  readonly stamp?: StampKind;
}

export interface TextAnnotation extends MarkBase {
  readonly kind: "text";
  /** Trimmed and never empty. */
  readonly text: string;
}

export type Annotation = DragAnnotation | NumberAnnotation | StampAnnotation | TextAnnotation;

export interface Box {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

export function createDragAnnotation(kind: DragKind, from: Point, to: Point = from): DragAnnotation {
  return { kind, x1: from.x, y1: from.y, x2: to.x, y2: to.y, version: 1 };
}

export function createNumberAnnotation(at: Point, number: number): NumberAnnotation {
  return { kind: "number", x1: at.x, y1: at.y, x2: at.x, y2: at.y, number, version: 1 };
}

export function createStampAnnotation(at: Point, stamp: StampKind): StampAnnotation {
  return { kind: "stamp", x1: at.x, y1: at.y, x2: at.x, y2: at.y, stamp, version: 1 };
}

/** A text mark, or null when the text is blank once trimmed. */
export function createTextAnnotation(at: Point, text: string): TextAnnotation | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  return { kind: "text", x1: at.x, y1: at.y, x2: at.x, y2: at.y, text: trimmed, version: 1 };
}

/** The one way to change a mark: a new value with the changes and the next version. */
export function updateAnnotation<T extends Annotation>(mark: T, changes: Partial<Omit<T, "kind" | "version">>): T {
  return { ...mark, ...changes, version: mark.version + 1 };
}

export function boxOf(mark: Annotation): Box {
  return {
    left: Math.min(mark.x1, mark.x2),
    top: Math.min(mark.y1, mark.y2),
    width: Math.abs(mark.x2 - mark.x1),
    height: Math.abs(mark.y2 - mark.y1),
  };
}

export function distance(a: Point, b: Point): number {
  return Math.hypot(b.x - a.x, b.y - a.y);
}
