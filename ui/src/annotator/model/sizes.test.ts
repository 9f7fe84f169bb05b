import { describe, expect, it } from "vitest";
import { arrowHeadLength, numberLabelSize, numberRadius, stampRadius, strokeWidth, textOutlineWidth, textSize } from "./sizes";

describe("mark sizes follow the canvas width", () => {
  it.each([
    // W, stroke, arrow head, number radius, label, stamp radius, text, text outline
    [400, 3, 15, 16, 17, 18, 18, 3],
    [1260, 3, 15, 23, 24, 57, 39, 4.875],
    [1920, 5, 25, 35, 37, 87, 60, 7.5],
    [4200, 10, 50, 76, 80, 191, 131, 16.375],
    // halves round up: 2310 / 420 = 5.5, 1210 / 55 = 22, 2376 / 22 = 108, 592 / 32 = 18.5
    [2310, 6, 30, 42, 44, 105, 72, 9],
    [592, 3, 15, 16, 17, 27, 19, 3],
  ])("W = %i", (W, stroke, head, radius, label, stamp, text, outline) => {
    expect([
      strokeWidth(W),
      arrowHeadLength(W),
      numberRadius(W),
      numberLabelSize(W),
      stampRadius(W),
      textSize(W),
      textOutlineWidth(W),
    ]).toEqual([stroke, head, radius, label, stamp, text, outline]);
  });
});
