import { describe, expect, it } from "vitest";
import { normalizeSelection } from "../../page/pageUtils";
import {
  isConfirmable,
  nextFrameRate,
  recordedSize,
  recordingOptions,
  selectionBetween,
  selectionChipText,
  sizeChipText,
  toolbarPosition,
} from "./captureModel";

describe("capture overlay rules", () => {
  it.each([
    ["press without movement", 100, 100, 100, 100, false],
    ["7 wide, 300 high", 10, 10, 17, 310, false],
    ["8 x 8", 10, 10, 18, 18, true],
    ["right to left, bottom to top", 300, 300, 100, 200, true],
  ])("confirms only a selection of at least 8 x 8: %s", (_name, x1, y1, x2, y2, expected) => {
    expect(isConfirmable(normalizeSelection(x1, y1, x2, y2, 1000, 800))).toBe(expected);
  });

  it("is the same rectangle whichever way the drag goes", () => {
    expect(normalizeSelection(300, 250, 100, 50, 1000, 500)).toEqual(normalizeSelection(100, 50, 300, 250, 1000, 500));
  });

  it.each([
    ["under the selection, centred", { left: 400, top: 100, width: 200, height: 100 }, { left: 370, top: 214 }],
    ["at the bottom edge: 68 px above it", { left: 400, top: 700, width: 200, height: 90 }, { left: 370, top: 732 }],
    ["at the right edge: 12 px inside", { left: 1100, top: 100, width: 180, height: 50 }, { left: 1008, top: 164 }],
    ["at the left edge: 12 px inside", { left: 0, top: 0, width: 20, height: 20 }, { left: 12, top: 34 }],
  ])("places the toolbar %s", (_name, selection, expected) => {
    expect(toolbarPosition(selection, 260, 1280, 800)).toEqual(expected);
  });

  it("steps the frame rate 30, 15, 24, 30 and starts from 30 off the list", () => {
    expect([nextFrameRate(30), nextFrameRate(15), nextFrameRate(24), nextFrameRate(60)]).toEqual([15, 24, 30, 30]);
  });

  it.each([
    [{ audio: false, fps: true }, true, 24, { audio: false, fps: 24 }],
    [{ audio: true, fps: false }, true, 24, { audio: true }],
    [{ audio: true, fps: true }, false, 15, { audio: false, fps: 15 }],
  ])("sends the options the capabilities allow: %o", (capabilities, audioOn, fps, expected) => {
    expect(recordingOptions(capabilities, audioOn, fps)).toEqual(expected);
  });

  it("writes the size chip rounded and never below zero", () => {
    expect(sizeChipText(199.5, 0.4)).toBe("200 × 0");
    expect(sizeChipText(-3, 12)).toBe("0 × 12");
  });

  // Pointer positions over a 1920 x 1080 overlay; the pixel under the pointer counts at both ends.
  it.each([
    ["corner to corner", [0, 0], [1919, 1079], { left: 0, top: 0, width: 1920, height: 1080 }],
    ["the other way round", [1919, 1079], [0, 0], { left: 0, top: 0, width: 1920, height: 1080 }],
    ["a press without movement is one pixel", [400, 300], [400, 300], { left: 400, top: 300, width: 1, height: 1 }],
    ["fractions of a pixel count as the pixel", [10.6, 20.2], [17.9, 27.4], { left: 10, top: 20, width: 8, height: 8 }],
    ["beyond the edges it stops at them", [-40, -5], [2500, 1300], { left: 0, top: 0, width: 1920, height: 1080 }],
  ] as const)("selects %s", (_name, [x1, y1], [x2, y2], expected) => {
    const selection = selectionBetween({ x: x1, y: y1 }, { x: x2, y: y2 }, 1920, 1080);
    expect({ left: selection.left, top: selection.top, width: selection.width, height: selection.height }).toEqual(
      expected,
    );
    expect(selection.normalized).toEqual({
      x: expected.left / 1920,
      y: expected.top / 1080,
      width: expected.width / 1920,
      height: expected.height / 1080,
    });
  });

  it.each([
    ["the whole monitor", { x: 0, y: 0, width: 1, height: 1 }, 1920, 1080, { width: 1920, height: 1080 }],
    ["an odd selection loses its last column and row", { x: 0.1, y: 0.1, width: 641 / 1920, height: 271 / 1080 }, 1920, 1080, { width: 640, height: 270 }],
    ["an odd monitor is recorded one pixel short", { x: 0, y: 0, width: 1, height: 1 }, 1365, 767, { width: 1364, height: 766 }],
    ["past the right edge it is cut there", { x: 0.5, y: 0, width: 1.7, height: 1 }, 1920, 1080, { width: 960, height: 1080 }],
    ["one pixel is recorded as two", { x: 0.5, y: 0.5, width: 1 / 1920, height: 1 / 1080 }, 1920, 1080, { width: 2, height: 2 }],
    ["a sliver at the far edge keeps two", { x: 1, y: 1, width: 0, height: 0 }, 1280, 720, { width: 2, height: 2 }],
  ] as const)("records %s at an even size inside the monitor", (_name, rect, width, height, expected) => {
    expect(recordedSize(rect, width, height)).toEqual(expected);
  });

  it.each([
    ["a screenshot shows the selection in CSS pixels", false, "641 × 271"],
    ["a recording shows the even size it records", true, "1282 × 542"],
  ])("writes the chip: %s", (_name, recording, expected) => {
    const selection = selectionBetween({ x: 100, y: 100 }, { x: 740, y: 370 }, 1000, 800);
    expect(selectionChipText(selection, recording, 2000, 1600)).toBe(expected);
  });
});
