import { describe, expect, it, vi } from "vitest";
import type { FileInfo, RadialMode, WedgeOrders } from "../../bridge/types";
import { lookupText } from "../../i18n/lookupText";
import {
  applyWedgeOrder,
  kindIcon,
  labelPoint,
  makeWedge,
  plainPageIcon,
  polarPoint,
  ringWedges,
  savedWedgeOrder,
  wedgeAt,
  wedgeGap,
  wedgeIcons,
  wedgePath,
  wedgesWithoutIcon,
  wedgeSpan,
} from "./radialModel";
import { fileInfoOf } from "./testFiles";

const t = (key: string) => lookupText("en", key);

const info = fileInfoOf;

const png = info("a.png", "image");
const pdf = info("b.pdf", "pdf");
const mp4 = info("c.mp4", "video");

describe("the wedges of the ring", () => {
  const imageActions = ["compress", "metadata", "edit", "annotate", "addBackground", "crop", "redact", "ocr", "convert"];
  const imageTools = ["rotate", "flip", "grayscale", "resizeHalf", "compress", "metadata", "crop", "cutout"];
  // mode, files, saved orders, ids
  const cases: Array<[string, RadialMode, FileInfo[], WedgeOrders, string[]]> = [
    ["one image, formats", "formats", [png], {}, ["jpg", "webp", "heic", "tiff", "bmp", "gif", "pdf"]],
    ["one image, actions", "actions", [png], {}, imageActions],
    ["three images, actions", "actions", [png, png, png], {}, [...imageActions, "merge"]],
    ["three images, tools", "tools", [png, png, png], {}, [...imageTools, "merge", "send"]],
    ["one image, tools", "tools", [png], {}, [...imageTools, "send"]],
    ["two videos, actions", "actions", [mp4, mp4], {}, ["convert", "compress", "edit", "reveal"]],
    ["a video then images, tools", "tools", [mp4, png], {}, ["compress", "hd720", "mute", "extractAudio", "frame", "reveal", "send"]],
    ["an image then a video, tools", "tools", [png, mp4], {}, [...imageTools, "merge", "send"]],
    ["one audio file, tools", "tools", [info("s.mp3", "audio")], {}, ["compress", "mono", "reveal", "send"]],
    ["one pdf, actions", "actions", [pdf], {}, ["convert", "compress", "pdfOcr", "text", "split", "rotate", "metadata", "reveal"]],
    ["two pdfs, tools", "tools", [pdf, pdf], {}, ["compress", "metadata", "rotate", "split", "text", "reveal", "merge", "send"]],
    ["one pdf, formats", "formats", [pdf], {}, ["png", "jpg", "tiff", "heic", "txt", "md", "docx", "rtf"]],
    ["a docx, actions", "actions", [info("d.docx", "document")], {}, ["convert", "edit", "open", "reveal"]],
    ["a doc, actions", "actions", [info("d.doc", "document")], {}, ["edit", "open", "reveal"]],
    ["a doc, tools", "tools", [info("d.doc", "document")], {}, ["plain", "reveal", "send"]],
    ["a doc, formats", "formats", [info("d.doc", "document")], {}, []],
    ["a key file, actions", "actions", [info("d.key", "presentation")], {}, ["edit", "open", "reveal"]],
    ["a csv, formats", "formats", [info("d.csv", "spreadsheet")], {}, ["pdf", "md"]],
    ["an other file, actions", "actions", [info("z.zip", "other")], {}, ["open", "reveal"]],
    ["other files, tools", "tools", [info("z.zip", "other"), info("y.zip", "other")], {}, ["open", "reveal", "send"]],
    ["no files, actions", "actions", [], {}, ["open", "reveal"]],
    ["a saved order", "actions", [png], { "image/actions": ["convert", "crop"] }, ["convert", "crop", "compress", "metadata", "edit", "annotate", "addBackground", "redact", "ocr"]],
    ["a saved order, several", "actions", [png, png], { "image/actions": ["convert", "crop"] }, ["convert", "crop", "compress", "metadata", "edit", "annotate", "addBackground", "redact", "ocr", "merge"]],
    ["a saved order of unknown ids", "actions", [png], { "image/actions": ["nope", "other"] }, imageActions],
    ["an empty saved order", "actions", [png], { "image/actions": [] }, imageActions],
    ["a saved order that is not an array", "actions", [png], { "image/actions": "convert" as unknown as string[] }, imageActions],
    ["a saved order of another mode", "actions", [png], { "image/tools": ["cutout"] }, imageActions],
    ["a saved send in tools", "tools", [png], { "image/tools": ["send", "cutout"] }, ["cutout", ...imageTools.slice(0, 7), "send"]],
    ["a saved formats order", "formats", [pdf], { "pdf/formats": ["md", "txt"] }, ["md", "txt", "png", "jpg", "tiff", "heic", "docx", "rtf"]],
  ];

  it.each(cases)("%s", (_name, mode, files, orders, ids) => {
    expect(ringWedges(mode, files, orders, t).map((wedge) => wedge.id)).toEqual(ids);
  });

  it("labels format wedges by their target and action wedges by their text, with pictures", () => {
    const [jpg] = ringWedges("formats", [png], {}, t);
    expect(jpg).toEqual({ id: "jpg", label: "JPG", format: "JPG" });
    const labels = ringWedges("tools", [png], {}, t).map((wedge) => [wedge.label, wedge.icon === undefined]);
    expect(labels).toEqual([
      ["Rotate", false],
      ["Flip", false],
      ["B&W", false],
      ["50%", false],
      ["Compress", false],
      ["Strip metadata", false],
      ["Crop", false],
      ["Cutout", false],
      ["Send", false],
    ]);
    expect(makeWedge("pdfOcr", [], t).label).toBe("OCR");
    expect(makeWedge("text", [], t).label).toBe("Extract text");
    expect(makeWedge("send", [], t).icon).toBe(wedgeIcons.send);
    expect(makeWedge("unheard", [], t)).toEqual({ id: "unheard", label: "unheard", icon: plainPageIcon });
  });

  it("finds saved orders only as non-empty arrays", () => {
    expect(savedWedgeOrder(undefined, "image", "actions")).toBeNull();
    expect(savedWedgeOrder({ "image/actions": ["crop"] }, "image", "actions")).toEqual(["crop"]);
    expect(savedWedgeOrder({ "image/actions": ["crop"] }, "image", "tools")).toBeNull();
    expect(applyWedgeOrder(["a", "b", "c"], null)).toEqual(["a", "b", "c"]);
    expect(applyWedgeOrder(["a", "b", "c"], ["c", "x", "a"])).toEqual(["c", "a", "b"]);
  });

  it("has a picture for every wedge, and warns of one without", () => {
    expect(wedgesWithoutIcon()).toEqual([]);
    const { cutout: _cutout, mono: _mono, ...fewer } = wedgeIcons;
    expect(wedgesWithoutIcon(fewer).sort()).toEqual(["cutout", "mono"]);
    expect(kindIcon("pdf")).not.toBe(plainPageIcon);
    expect(kindIcon("other")).toBe(plainPageIcon);
    expect(kindIcon("toString")).toBe(plainPageIcon);
  });

  it("writes no warning when the module loads", async () => {
    vi.resetModules();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await import("./radialModel");
    expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });
});

describe("the ring's geometry", () => {
  const close = (a: number, b: number) => Math.abs(a - b) < 1e-9;

  it("places polar points clockwise from the positive x axis", () => {
    const up = polarPoint(310, -90);
    const right = polarPoint(100, 0);
    const down = polarPoint(100, 90);
    expect([close(up.x, 380), close(up.y, 70)]).toEqual([true, true]);
    expect([close(right.x, 480), close(right.y, 380)]).toEqual([true, true]);
    expect([close(down.x, 380), close(down.y, 480)]).toEqual([true, true]);
    const label = labelPoint(0, 7);
    expect([close(label.x, 380), close(label.y, 163)]).toEqual([true, true]);
  });

  it.each([
    [1, 2.4],
    [4, 2.4],
    [9, 2.4],
    [10, 2.16],
    [12, 1.8],
  ])("gives %i wedges a gap of %f degrees", (n, gap) => {
    expect(close(wedgeGap(n), gap)).toBe(true);
    const [a0, a1] = wedgeSpan(0, n);
    expect(close(a1 - a0, 360 / n - gap)).toBe(true);
    expect(close((a0 + a1) / 2, -90)).toBe(true);
  });

  it("draws wedge paths as two arcs and two lines", () => {
    // Four wedges: wedge 0 spans -133.8 to -46.2 degrees.
    const at = (r: number, a: number) => {
      const p = polarPoint(r, a);
      return `${Number(p.x.toFixed(3))} ${Number(p.y.toFixed(3))}`;
    };
    expect(wedgePath(0, 4)).toBe(
      `M ${at(310, -133.8)} A 310 310 0 0 1 ${at(310, -46.2)} L ${at(128, -46.2)} A 128 128 0 0 0 ${at(128, -133.8)} Z`,
    );
    // One wedge is a whole band with its gap at the bottom, so it takes the large arc.
    expect(wedgePath(0, 1)).toBe(
      `M ${at(310, -268.8)} A 310 310 0 1 1 ${at(310, 88.8)} L ${at(128, 88.8)} A 128 128 0 1 0 ${at(128, -268.8)} Z`,
    );
  });

  // x, y, n, index
  it.each([
    [380, 380 - 91, 7, null],
    [380, 380 - 92, 7, 0],
    [380, 380 - 344, 7, 0],
    [380, 380 - 345, 7, null],
    [380 + 91, 380, 4, null],
    [380 + 92, 380, 4, 1],
    [380 + 344, 380, 4, 1],
    [380 + 345, 380, 4, null],
    [380, 380, 4, null],
    [0, 0, 4, null],
    [760, 760, 4, null],
    [380, 380 + 200, 4, 2],
    [380 - 200, 380, 4, 3],
    [380 - 200, 380 + 1, 1, 0],
    [380 + 200, 380 - 1, 1, 0],
    [380, 380 + 200, 1, 0],
    [380, 380 - 200, 0, 0],
    // Just left and right of straight up with 8 wedges: both in wedge 0, which is centred there.
    [379, 150, 8, 0],
    [381, 150, 8, 0],
    // Just either side of the boundary between wedges 0 and 1 of 8 (at -67.5 degrees).
    [380 + 200 * Math.cos((-67.6 * Math.PI) / 180), 380 + 200 * Math.sin((-67.6 * Math.PI) / 180), 8, 0],
    [380 + 200 * Math.cos((-67.4 * Math.PI) / 180), 380 + 200 * Math.sin((-67.4 * Math.PI) / 180), 8, 1],
    // The last wedge's far edge wraps round to wedge 0.
    [380 + 200 * Math.cos((-112.4 * Math.PI) / 180), 380 + 200 * Math.sin((-112.4 * Math.PI) / 180), 8, 0],
    [380 + 200 * Math.cos((-112.6 * Math.PI) / 180), 380 + 200 * Math.sin((-112.6 * Math.PI) / 180), 8, 7],
  ])("wedgeAt(%f, %f, %i) is %s", (x, y, n, index) => {
    expect(wedgeAt(x, y, n)).toBe(index);
  });
});
