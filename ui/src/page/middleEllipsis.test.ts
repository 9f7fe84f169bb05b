import { describe, expect, it } from "vitest";
import { middleEllipsis } from "./middleEllipsis";

// A width counted in characters (code points), as a fixed-width font would measure it.
const within = (limit: number) => (candidate: string) => Array.from(candidate).length <= limit;

describe("middleEllipsis", () => {
  it.each([
    ["a name that fits stays whole", "Kelto-20261226-101500.png", 25, "Kelto-20261226-101500.png"],
    ["a screenshot keeps its time and extension", "Kelto-20261226-101500.png", 17, "Kelto-…101500.png"],
    ["the end gets the odd character", "Kelto-20261226-101500.png", 18, "Kelto-…-101500.png"],
    ["a second shot of the same second keeps its number", "Kelto-20261226-101500 2.png", 17, "Kelto-…1500 2.png"],
    ["a recording keeps its time", "Kelto Recording 2026-12-26 10.15.00.mp4", 20, "Kelto R…10.15.00.mp4"],
    ["blanks at the cut are dropped, leaving room for one more", "Kelto Recording 2026-12-26 10.15.00.mp4", 17, "Kelto…0.15.00.mp4"],
    ["a name without an extension", "README-FIRST", 5, "RE…ST"],
    ["a dot file has no extension", ".bashrc-local", 6, ".b…cal"],
    ["a long run after the dot is no extension", "report.finalversion", 7, "rep…ion"],
    ["Han characters count as one each", "截图 2026年12月26日 上午10点15分.png", 13, "截图 2…点15分.png"],
    ["an emoji is never split", "😀😀😀😀😀😀.png", 7, "😀…😀.png"],
    ["only the extension and the ellipsis left", "Kelto-20261226-101500.png", 5, "….png"],
    ["too narrow for the extension: it is cut as well", "Kelto-20261226-101500.jpeg", 4, "K…eg"],
    ["nothing fits but the ellipsis", "Kelto.png", 1, "…"],
  ])("%s", (_, text, limit, expected) => {
    const shown = middleEllipsis(text, within(limit));
    expect(shown).toBe(expected);
    expect(Array.from(shown).length).toBeLessThanOrEqual(limit);
  });

  it.each([
    ["keeps the last folders of a path", "/home/kelto/Pictures/Kelto", 16, "/home/k…es/Kelto"],
    ["treats a dotted folder as text", "/home/kelto/archive.2026", 12, "/home…e.2026"],
  ])("without the extension rule %s", (_, text, limit, expected) => {
    expect(middleEllipsis(text, within(limit), { extension: false })).toBe(expected);
  });

  it("measures the whole text first, then cuts", () => {
    const asked: string[] = [];
    middleEllipsis("abcdefghij.txt", (candidate) => {
      asked.push(candidate);
      return candidate.length <= 9;
    });
    expect(asked[0]).toBe("abcdefghij.txt");
    expect(asked).toContain("ab…ij.txt");
  });
});
