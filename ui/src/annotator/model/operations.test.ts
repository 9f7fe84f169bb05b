import { describe, expect, it } from "vitest";
import { createDragAnnotation, createNumberAnnotation, createStampAnnotation } from "./annotation";
import { backgroundFrame, cropRect, cutOutPixels, dragKeepsMark, nextNumber } from "./operations";

const at = (x: number, y: number) => ({ x, y });

describe("a drag", () => {
  it.each([
    [at(10, 10), at(13, 10), false],
    [at(10, 10), at(10, 7), false],
    [at(10, 10), at(12, 12), false], // 2.83
    [at(10, 10), at(13.01, 10), true],
    [at(10, 10), at(13, 11), true], // 3.16
  ])("from %o to %o keeps a mark: %s", (start, end, kept) => {
    expect(dragKeepsMark(start, end)).toBe(kept);
  });
});

describe("numbering", () => {
  it("counts on from the largest number, not from the count", () => {
    const marks = [
      createNumberAnnotation(at(0, 0), 1),
      createDragAnnotation("rectangle", at(0, 0), at(9, 9)),
      createNumberAnnotation(at(0, 0), 4),
      createStampAnnotation(at(0, 0), "star"),
    ];
    expect(nextNumber([])).toBe(1);
    expect(nextNumber(marks)).toBe(5);
    expect(nextNumber(marks.slice(0, 2))).toBe(2);
  });
});

describe("a crop", () => {
  it.each([
    ["inside, drawn backwards", [90, 60, 10, 20], { left: 10, top: 20, width: 80, height: 40 }],
    ["partly outside", [-30, -5, 50, 500], { left: 0, top: 0, width: 50, height: 100 }],
    ["rounded to whole pixels", [0.4, 0, 10.2, 10], { left: 0.4, top: 0, width: 10, height: 10 }],
    ["clamped to under 4 pixels wide", [197, 10, 260, 50], null],
    ["exactly 4 pixels high", [10, 96, 50, 130], { left: 10, top: 96, width: 40, height: 4 }],
    ["wholly outside", [250, 10, 300, 50], null],
  ] as const)("%s", (_name, [x1, y1, x2, y2], expected) => {
    const crop = createDragAnnotation("crop", at(x1, y1), at(x2, y2));
    expect(cropRect(crop, 200, 100)).toEqual(expected);
  });
});

describe("the gradient frame", () => {
  it.each([
    [1000, 500, { margin: 70, radius: 32, width: 1140, height: 640 }],
    [200, 100, { margin: 24, radius: 14, width: 248, height: 148 }],
    [3840, 2160, { margin: 269, radius: 121, width: 4378, height: 2698 }],
  ])("around %i × %i", (W, H, frame) => {
    expect(backgroundFrame(W, H)).toEqual(frame);
  });
});

describe("the cut-out", () => {
  function pixels(colours: number[][], width: number) {
    return { data: new Uint8ClampedArray(colours.flat()), width, height: colours.length / width };
  }

  it("clears every pixel near the corners' mean colour, inside the subject too", () => {
    // 3 × 3 with white corners and centre; the edges are red or near-white.
    const image = pixels(
      [
        [255, 255, 255, 255], [250, 0, 0, 255], [255, 255, 255, 255],
        [255, 255, 231, 255], [255, 255, 255, 255], [255, 255, 230, 200],
        [255, 255, 255, 255], [231, 231, 231, 255], [255, 255, 255, 255],
      ],
      3,
    );
    cutOutPixels(image);
    const alpha = Array.from({ length: 9 }, (_, i) => image.data[i * 4 + 3]);
    // Distances from white: 24, 25 and 41.6 clear (alpha is not compared); the red stays.
    expect(alpha).toEqual([0, 255, 0, 0, 0, 0, 0, 0, 0]);
    expect(Array.from(image.data.slice(4, 8))).toEqual([250, 0, 0, 255]);
  });

  it("clears a pixel at exactly the distance and keeps one just beyond it", () => {
    // The corners' mean is (100, 100, 100); (142, 100, 100) lies at 42, (100, 130, 130) at 42.43.
    const grey = [100, 100, 100, 255];
    const image = pixels([grey, [142, 100, 100, 255], grey, grey, [100, 130, 130, 255], grey], 3);
    cutOutPixels(image, 42);
    expect([image.data[7], image.data[19]]).toEqual([0, 255]);
  });

  it("takes the mean of the four corners, not one of them", () => {
    // Corners 0, 0, 200, 200 average to 100: a pixel of 100 clears, the corners themselves stay.
    const image = pixels([[0, 0, 0, 255], [100, 100, 100, 255], [0, 0, 0, 255], [200, 200, 200, 255], [100, 100, 100, 255], [200, 200, 200, 255]], 3);
    cutOutPixels(image);
    expect(Array.from({ length: 6 }, (_, i) => image.data[i * 4 + 3])).toEqual([255, 0, 255, 255, 0, 255]);
  });
});
