import { describe, expect, it } from "vitest";
import { dragEndPoint, dropEffectFor, dropTargetAt, targetAccepts, toLogicalPoint, type Box } from "./dropRules";

// Three buttons in a row, 10 px apart: their widened boxes overlap between them.
const boxes: Record<"formats" | "tools" | "ocr", Box> = {
  formats: { left: 100, top: 200, right: 250, bottom: 246 },
  tools: { left: 260, top: 200, right: 380, bottom: 246 },
  ocr: { left: 390, top: 200, right: 480, bottom: 246 },
};

describe("dropTargetAt", () => {
  it.each([
    [{ x: 175, y: 223 }, "formats"],
    [{ x: 258, y: 223 }, "formats"], // 8 px right of formats, 2 px left of tools: the earlier wins
    [{ x: 488, y: 223 }, "ocr"], // 8 px right of the last button
    [{ x: 490, y: 223 }, "ocr"], // exactly on the widened edge
    [{ x: 491, y: 223 }, null],
    [{ x: 300, y: 189 }, "tools"], // 11 px above
    [{ x: 300, y: 187 }, null],
    [{ x: 300, y: 258 }, "tools"],
    [{ x: 300, y: 259 }, null],
    [{ x: 300, y: 100 }, null], // the title above the row
  ])("%j hits %s", (point, expected) => expect(dropTargetAt(point, boxes)).toBe(expected));

  it("skips a button that is not measured", () => {
    expect(dropTargetAt({ x: 175, y: 223 }, { formats: null, tools: boxes.tools })).toBeNull();
  });
});

describe("toLogicalPoint", () => {
  it.each([
    [2, false, { x: 50, y: 25 }],
    [undefined, false, { x: 100, y: 50 }],
    [0, false, { x: 100, y: 50 }],
    [2, true, { x: 100, y: 50 }],
  ])("ratio %s, mac %s", (ratio, mac, expected) => expect(toLogicalPoint({ x: 100, y: 50 }, ratio, mac)).toEqual(expected));
});

describe("targetAccepts", () => {
  const cases: Array<[string[] | null, boolean, boolean, boolean]> = [
    // paths, formats, tools, ocr
    [null, true, true, true],
    [[], true, true, true],
    [["/a/x.png", "/a/y.PNG"], true, true, true],
    [["/a/x.png", "/a/report.doc"], false, true, false],
    [["/a/report.docx"], true, true, false],
    [["/a/download.part"], false, true, false],
    [["/a/README"], false, true, false],
    [["/a/clip.mov", "/a/song.mp3"], true, true, false],
    [["/a/scan.heif"], true, true, true],
  ];
  it.each(cases)("%j: formats %s, tools %s, ocr %s", (paths, formats, tools, ocr) => {
    expect([targetAccepts("formats", paths), targetAccepts("tools", paths), targetAccepts("ocr", paths)]).toEqual([
      formats,
      tools,
      ocr,
    ]);
  });

  it("gives no drop effect without a target or when the target refuses", () => {
    expect(dropEffectFor(null, ["/a/x.png"])).toBe("none");
    expect(dropEffectFor("ocr", ["/a/x.doc"])).toBe("none");
    expect(dropEffectFor("tools", ["/a/x.doc"])).toBe("copy");
  });
});

describe("dragEndPoint", () => {
  const viewport = { width: 1080, height: 720 };
  it.each([
    [{ x: -1, y: 10 }, null, null],
    [{ x: 10, y: 721 }, null, null],
    [{ x: 1081, y: 10 }, { x: 5, y: 5 }, null],
    [{ x: 0, y: 0 }, { x: 300, y: 220 }, { x: 300, y: 220 }],
    [{ x: 0, y: 0 }, null, { x: 0, y: 0 }],
    [{ x: 1080, y: 720 }, null, { x: 1080, y: 720 }],
    [{ x: 40, y: 50 }, { x: 300, y: 220 }, { x: 40, y: 50 }],
  ])("%j with last %j gives %j", (end, last, expected) => expect(dragEndPoint(end, last, viewport)).toEqual(expected));
});
