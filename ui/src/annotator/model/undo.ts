import type { Annotation } from "./annotation";

/** An earlier base image (its source, a data URL) with the marks committed on it at the time. */
export interface UndoSnapshot {
  readonly src: string;
  readonly annotations: readonly Annotation[];
}

export type UndoStep =
  | { kind: "dropMark"; marks: readonly Annotation[] }
  | { kind: "restore"; snapshot: UndoSnapshot; stack: readonly UndoSnapshot[] }
  | { kind: "nothing" };

/** Undo takes back the last mark first, and only then an earlier base image. */
export function undoStep(marks: readonly Annotation[], stack: readonly UndoSnapshot[]): UndoStep {
  if (marks.length > 0) return { kind: "dropMark", marks: marks.slice(0, -1) };
  if (stack.length > 0) return { kind: "restore", snapshot: stack[stack.length - 1], stack: stack.slice(0, -1) };
  return { kind: "nothing" };
}

export function canUndo(marks: readonly Annotation[], stack: readonly UndoSnapshot[]): boolean {
  return marks.length > 0 || stack.length > 0;
}
