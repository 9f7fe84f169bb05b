import { describe, expect, it } from "vitest";
import { normalizeSelection } from "../../page/pageUtils";
import { isConfirmable, nextFrameRate, recordingOptions, sizeChipText, toolbarPosition } from "./captureModel";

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
});
