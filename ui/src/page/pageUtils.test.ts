import { describe, expect, it } from "vitest";
import {
  decodeHexParam,
  errorCode,
  errorText,
  extensionOf,
  fileNameOf,
  folderOf,
  formatBytes,
  formatDuration,
  normalizeSelection,
  timeAgo,
} from "./pageUtils";
import { classNames } from "./classNames";

describe("decodeHexParam", () => {
  it.each([
    ["e4b8ad", "中"],
    ["E4B8AD", "中"],
    ["ff", "\uFFFD"],
    ["7b2270617468223a22612e706e67227d", '{"path":"a.png"}'],
  ])("decodes %s", (value, expected) => {
    expect(decodeHexParam(value)).toBe(expected);
  });

  it.each([[null], [undefined], [""], ["abc"], ["0g"], ["e4 b8"]])("refuses %j", (value) => {
    expect(decodeHexParam(value)).toBeNull();
  });
});

describe("path helpers", () => {
  it.each([
    ["C:\\Users\\a\\shot.png", "shot.png"],
    ["C:\\Users\\a\\", "C:\\Users\\a\\"],
    ["/home/a/b.txt", "b.txt"],
    ["plain", "plain"],
  ])("fileNameOf(%s)", (path, expected) => expect(fileNameOf(path)).toBe(expected));

  it.each([
    ["C:\\Users\\a\\shot.png", "C:/Users/a"],
    ["shot.png", "shot.png"],
    ["/shot.png", "/shot.png"],
    ["/home/a/shot.png", "/home/a"],
  ])("folderOf(%s)", (path, expected) => expect(folderOf(path)).toBe(expected));

  it.each([
    ["Report.PDF", "pdf"],
    ["archive.tar.gz", "gz"],
    [".bashrc", ""],
    ["README", ""],
    ["/home/a.b/README", ""],
  ])("extensionOf(%s)", (path, expected) => expect(extensionOf(path)).toBe(expected));
});

describe("errorText", () => {
  it.each([
    ["Error: errNoFiles", "errNoFiles"],
    [new Error("  x  "), "x"],
    [new Error("Error:   errWriteDenied"), "errWriteDenied"],
    ["error: lower case stays", "error: lower case stays"],
    [{ message: "from an object" }, "from an object"],
    [42, "42"],
    ["", ""],
  ])("errorText(%j)", (value, expected) => expect(errorText(value)).toBe(expected));
});

describe("errorCode", () => {
  it.each([
    [{ message: "share-timeout", code: "share-timeout" }, "share-timeout"],
    [Object.assign(new Error("winget-missing"), { code: "winget-missing" }), "winget-missing"],
    [{ message: "no code" }, null],
    [{ message: "empty", code: "" }, null],
    [{ message: "not a text", code: 7 }, null],
    ["share-timeout", null],
    [null, null],
  ])("errorCode(%j)", (value, expected) => expect(errorCode(value)).toBe(expected));
});

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [-5, "0 B"],
    [Number.NaN, "0 B"],
    [Number.POSITIVE_INFINITY, "0 B"],
    ["12" as unknown as number, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [10240, "10 KB"],
    [1024 ** 2, "1.0 MB"],
    [2306867, "2.2 MB"],
    [1024 ** 6, "1048576 TB"],
    [0.4, "0 B"],
  ])("formatBytes(%s)", (n, expected) => expect(formatBytes(n)).toBe(expected));
});

describe("formatDuration", () => {
  it.each([
    [0, "00:00"],
    [-3000, "00:00"],
    [59_999, "00:59"],
    [3599_000, "59:59"],
    [3661_000, "01:01:01"],
  ])("formatDuration(%s)", (ms, expected) => expect(formatDuration(ms)).toBe(expected));
});

describe("timeAgo", () => {
  const now = 1_700_000_000_000;
  const t = (key: string, values?: Record<string, string | number>) => `${key}:${values?.count ?? ""}`;
  it.each([
    [59_000, "agoNow:"],
    [-60_000, "agoNow:"],
    [61_000, "agoMinutes:1"],
    [90 * 60_000, "agoHours:1"],
    [49 * 3600_000, "agoDays:2"],
  ])("%s ms ago", (ago, expected) => expect(timeAgo(now - ago, t, now)).toBe(expected));
});

describe("normalizeSelection", () => {
  it("orders the corners and scales by the overlay", () => {
    expect(normalizeSelection(300, 200, 100, 50, 1000, 500)).toEqual({
      left: 100,
      top: 50,
      width: 200,
      height: 150,
      normalized: { x: 0.1, y: 0.1, width: 0.2, height: 0.3 },
    });
  });
});

describe("classNames", () => {
  it("joins only truthy values", () => {
    expect(classNames("a", false, null, undefined, "", 0, "b")).toBe("a b");
  });
});
