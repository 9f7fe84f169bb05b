import { describe, expect, it } from "vitest";
import { createNumberAnnotation, type Point } from "../model/annotation";
import type { AnnotationTool } from "./tool";
import { annotatorTools, toolById } from "./toolTable";

const at = (x: number, y: number): Point => ({ x, y });
const press = (tool: AnnotationTool, point: Point, extra: Partial<{ marks: never[]; stamp: "check" | "cross" | "star" }> = {}) =>
  toolById[tool].press({ point, marks: [], stamp: "check", ...extra });

describe("the tool table", () => {
  it("holds the ten tools in the tool bar's order, each under its own id", () => {
    expect(annotatorTools.map((tool) => tool.id)).toEqual([
      "rectangle", "arrow", "highlight", "redact", "pixelate", "blur", "number", "stamp", "crop", "text",
    ]);
    for (const [id, tool] of Object.entries(toolById)) expect(tool.id).toBe(id);
  });
});

describe("drag tools", () => {
  const dragging: AnnotationTool[] = ["rectangle", "arrow", "highlight", "redact", "pixelate", "blur", "crop"];

  it.each(dragging)("%s begins a live mark at the press and follows the pointer", (tool) => {
    expect(press(tool, at(10, 20))).toEqual({ type: "beginDrag", live: { kind: tool, x1: 10, y1: 20, x2: 10, y2: 20, version: 1 } });
    expect(toolById[tool].move(at(10, 20), at(-5, 90))).toMatchObject({ type: "updateLive", live: { kind: tool, x1: 10, y1: 20, x2: -5, y2: 90 } });
  });

  it.each(dragging)("%s keeps nothing from a drag of 3 pixels or less", (tool) => {
    expect(toolById[tool].release(at(10, 20), at(13, 20))).toEqual({ type: "none" });
    expect(toolById[tool].release(at(10, 20), at(12, 22))).toEqual({ type: "none" });
  });

  it.each(dragging.filter((tool) => tool !== "crop"))("%s commits a longer drag", (tool) => {
    expect(toolById[tool].release(at(10, 20), at(10, 23.5))).toMatchObject({ type: "commit", mark: { kind: tool, x1: 10, y1: 20, x2: 10, y2: 23.5 } });
  });

  it("crop makes a longer drag the pending crop instead of a mark", () => {
    expect(toolById.crop.release(at(0, 0), at(50, 40))).toMatchObject({ type: "setPendingCrop", crop: { kind: "crop", x2: 50, y2: 40 } });
  });
});

describe("click tools", () => {
  it("number commits the next number at the click", () => {
    const marks = [createNumberAnnotation(at(1, 1), 1), createNumberAnnotation(at(1, 1), 2)] as never[];
    expect(press("number", at(30, 40), { marks })).toEqual({
      type: "commit",
      mark: { kind: "number", x1: 30, y1: 40, x2: 30, y2: 40, number: 3, version: 1 },
    });
  });

  it("stamp commits the chosen kind at the click", () => {
    expect(press("stamp", at(5, 6), { stamp: "star" })).toMatchObject({ type: "commit", mark: { kind: "stamp", stamp: "star", x1: 5, y2: 6 } });
  });

  it("text opens the entry at the click and commits nothing", () => {
    expect(press("text", at(7, 8))).toEqual({ type: "openTextEntry", anchor: at(7, 8) });
  });

  it.each(["number", "stamp", "text"] as const)("%s asks nothing of moves and releases", (tool) => {
    expect(toolById[tool].move(at(0, 0), at(50, 50))).toEqual({ type: "none" });
    expect(toolById[tool].release(at(0, 0), at(50, 50))).toEqual({ type: "none" });
  });
});
