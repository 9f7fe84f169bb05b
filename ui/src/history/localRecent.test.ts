import { describe, expect, it } from "vitest";
import { parseLocalRecent } from "./localRecent";

describe("parseLocalRecent", () => {
  it.each([
    [null, []],
    ["", []],
    ["{broken", []],
    ['{"path":"/a.png"}', []],
    ['"text"', []],
  ])("reads %j as empty", (text, expected) => expect(parseLocalRecent(text)).toEqual(expected));

  it("keeps the elements with a path, whole, with pinned defaulting to false", () => {
    const text = JSON.stringify([
      { path: "/a.png", kind: "file", at: 5, extra: 1 },
      { kind: "file" },
      { path: "" },
      { path: 7 },
      null,
      "x",
      { path: "/b.png", pinned: null },
      { path: "/c.png", pinned: true },
    ]);
    expect(parseLocalRecent(text)).toEqual([
      { path: "/a.png", kind: "file", at: 5, extra: 1, pinned: false },
      { path: "/b.png", pinned: false },
      { path: "/c.png", pinned: true },
    ]);
  });
});
