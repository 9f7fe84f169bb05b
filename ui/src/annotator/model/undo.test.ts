import { describe, expect, it } from "vitest";
import { createDragAnnotation, createNumberAnnotation, updateAnnotation } from "./annotation";
import { canUndo, undoStep } from "./undo";

const p = (x: number, y: number) => ({ x, y });

describe("undo", () => {
  const one = createNumberAnnotation(p(1, 1), 1);
  const two = createDragAnnotation("arrow", p(0, 0), p(20, 20));
  const snapshot = { src: "data:image/png;base64,AAAA", annotations: [one] };

  it("drops the last mark before it touches an earlier image", () => {
    expect(undoStep([one, two], [snapshot])).toEqual({ kind: "dropMark", marks: [one] });
  });

  it("brings back the last snapshot when no mark is left", () => {
    const older = { src: "data:image/png;base64,BBBB", annotations: [] };
    expect(undoStep([], [older, snapshot])).toEqual({ kind: "restore", snapshot, stack: [older] });
  });

  it("does nothing, and is not offered, with neither marks nor snapshots", () => {
    expect(undoStep([], [])).toEqual({ kind: "nothing" });
    expect(canUndo([], [])).toBe(false);
    expect(canUndo([one], [])).toBe(true);
    expect(canUndo([], [snapshot])).toBe(true);
  });
});

describe("a changed mark", () => {
  it("is a new value with a later version; the old one is unchanged", () => {
    const start = createDragAnnotation("rectangle", p(5, 5));
    const moved = updateAnnotation(start, { x2: 40, y2: 30 });
    expect(moved).toEqual({ kind: "rectangle", x1: 5, y1: 5, x2: 40, y2: 30, version: 2 });
    expect(start).toEqual({ kind: "rectangle", x1: 5, y1: 5, x2: 5, y2: 5, version: 1 });
  });
});
