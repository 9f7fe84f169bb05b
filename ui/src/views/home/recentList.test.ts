import { describe, expect, it } from "vitest";
import type { HistoryEntry } from "../../bridge/types";
import { dropArtCards } from "./dropArt";
import { fileUriOf, filterRecent, hasThumbnail, recentShown, shareDragData } from "./recentList";

const entry = (path: string, kind: HistoryEntry["kind"] = "image"): HistoryEntry => ({ path, kind, at: 0, pinned: false });

describe("filterRecent", () => {
  const entries = [entry("/home/a/PNG files/notes.txt", "text"), entry("/home/a/shot.png"), entry("/home/a/Shot 2.PNG")];
  it.each([
    ["", 3],
    ["   ", 3],
    ["PNG", 2], // the folder "PNG files" never matches
    ["  shot ", 2],
    ["notes", 1],
    ["zzz", 0],
  ])("%j keeps %i", (search, count) => expect(filterRecent(entries, search)).toHaveLength(count));

  it("keeps the order received", () => {
    expect(filterRecent(entries, "png").map((e) => e.path)).toEqual(["/home/a/shot.png", "/home/a/Shot 2.PNG"]);
  });
});

describe("recentShown", () => {
  const three = [entry("/a/one.png"), entry("/a/two.png"), entry("/a/three.txt", "text")];
  const four = [...three, entry("/a/four.png")];
  it.each([
    { entries: three, search: "one", searchable: false, query: "", shown: 3, count: 3 },
    { entries: four, search: "  png ", searchable: true, query: "png", shown: 3, count: 3 },
    { entries: four, search: "zzz", searchable: true, query: "zzz", shown: 0, count: 0 },
    { entries: four, search: " ", searchable: true, query: "", shown: 4, count: 4 },
    { entries: [], search: "x", searchable: false, query: "", shown: 0, count: 0 },
  ])("$entries.length entries searched for $search", ({ entries, search, searchable, query, shown, count }) => {
    const view = recentShown(entries, search);
    expect({ searchable: view.searchable, query: view.query, shown: view.shown.length, count: view.count }).toEqual({
      searchable,
      query,
      shown,
      count,
    });
  });
});

describe("hasThumbnail", () => {
  it.each([
    ["/a/x.png", "image", true],
    ["/a/x.HEIC", "image", true],
    ["/a/x.heif", "image", false],
    ["/a/x.png", "file", false],
    ["/a/x.mp4", "video", false],
  ] as const)("%s of kind %s: %s", (path, kind, expected) => expect(hasThumbnail(entry(path, kind))).toBe(expected));
});

describe("fileUriOf", () => {
  it.each([
    ["/home/a b/x.png", "file:///home/a%20b/x.png"],
    ["/home/a//b/x:y.png", "file:///home/a/b/x:y.png"],
    ["/home/a/100%/#1?.png", "file:///home/a/100%25/%231%3F.png"],
    ["/home/a/back\\slash.png", "file:///home/a/back%5Cslash.png"],
    ["/home/a/中文.png", "file:///home/a/%E4%B8%AD%E6%96%87.png"],
    ["C:\\Users\\a b\\x.png", "file:///C:/Users/a%20b/x.png"],
    ["c:/Users/x.png", "file:///c:/Users/x.png"],
    ["\\\\server\\share\\x.png", "file://server/share/x.png"],
  ])("%s", (path, expected) => expect(fileUriOf(path)).toBe(expected));

  it("offers exactly a URI list and the plain path", () => {
    expect(shareDragData("/home/a/x.png")).toEqual([
      ["text/uri-list", "file:///home/a/x.png"],
      ["text/plain", "/home/a/x.png"],
    ]);
  });
});

describe("dropArtCards", () => {
  it("fans seven cards on one arc", () => {
    expect(dropArtCards.map((card) => [card.angle, card.x, card.y, card.zIndex])).toEqual([
      ["-39.0deg", "-88.1px", "0.8px", 7],
      ["-26.0deg", "-61.4px", "17.8px", 8],
      ["-13.0deg", "-31.5px", "28.4px", 9],
      ["0.0deg", "0.0px", "32.0px", 10],
      ["13.0deg", "31.5px", "28.4px", 9],
      ["26.0deg", "61.4px", "17.8px", 8],
      ["39.0deg", "88.1px", "0.8px", 7],
    ]);
  });
});
