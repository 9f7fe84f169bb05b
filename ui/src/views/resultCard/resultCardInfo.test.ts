import { describe, expect, it } from "vitest";
import { fusePercent, hasThumbnail, parseResultCardInfo } from "./resultCardInfo";

const hex = (text: string) => Array.from(new TextEncoder().encode(text), (b) => b.toString(16).padStart(2, "0")).join("");

describe("result card info", () => {
  it("reads the record and defaults its time to live", () => {
    expect(parseResultCardInfo(hex(JSON.stringify({ path: "/p/Kelto-1.png", name: "Kelto-1.png", kind: "image" })))).toEqual({
      path: "/p/Kelto-1.png",
      name: "Kelto-1.png",
      kind: "image",
      ttlMs: 8000,
    });
    expect(parseResultCardInfo(hex(JSON.stringify({ path: "/v/a.mp4", kind: "video", ttlMs: 3000 })))?.ttlMs).toBe(3000);
  });

  it.each([
    ["odd length", hex('{"path":"/a.png"}').slice(1)],
    ["not hexadecimal", "zz"],
    ["invalid JSON", hex("{path")],
    ["empty path", hex('{"path":""}')],
    ["no parameter", null],
    ["not an object", hex("[1]")],
  ])("refuses %s", (_name, param) => {
    expect(parseResultCardInfo(param)).toBeNull();
  });

  it.each([
    ["/a/Kelto.PNG", "image", true],
    ["/a/photo.heic", "image", false],
    ["/a/clip.mp4", "video", false],
    ["/a/scan.tif", "image", true],
  ] as const)("shows %s itself as the thumbnail only for listed images", (path, kind, expected) => {
    expect(hasThumbnail({ path, name: "", kind, ttlMs: 8000 })).toBe(expected);
  });

  it("empties the fuse to zero, and shows none without a time to live", () => {
    expect(fusePercent(4000, 8000)).toBe(50);
    expect(fusePercent(0, 0)).toBe(0);
  });
});
