import { describe, expect, it } from "vitest";
import { lookupText, outcomeMessage, toastDurations } from "./lookupText";

describe("lookupText", () => {
  it.each([
    ["en", "errNoFiles", undefined, "No files selected."],
    ["zh", "errNoFiles", undefined, "没有选择文件。"],
    ["fr", "errNoFiles", undefined, "No files selected."],
    ["zh", "Could not replace settings.json: disk full", undefined, "Could not replace settings.json: disk full"],
    ["en", "", undefined, ""],
    ["en", "toString", undefined, "toString"],
    ["en", "outcomeSaved", { count: 3 }, "Saved 3 files"],
    ["en", "outcomeSaved", undefined, "Saved {count} files"],
    ["en", "outcomeSaved", { other: 1 }, "Saved {count} files"],
    ["zh", "shareSelectionCount", { selected: 2, total: 5 }, "已选 2/5"],
    ["en", "shareReceived", { peer: "Ada", name: "a {name}.png" }, "Ada sent you a {name}.png."],
  ] as const)("%s %j %j", (lang, key, values, expected) => {
    expect(lookupText(lang, key, values)).toBe(expected);
  });

  it("fills a placeholder wherever it occurs", () => {
    expect(lookupText("en", "{count} and {count}", { count: 2 })).toBe("2 and 2");
  });
});

describe("outcomeMessage", () => {
  const t = (key: string, values?: Record<string, string | number>) => lookupText("en", key, values);
  it.each([
    ["outcomeSaved", 1, "Saved"],
    ["outcomeSaved", 2, "Saved 2 files"],
    ["outcomePdfPages", 0, "Saved 0 PDF pages"],
    ["outcomePdfPages", 1, "Saved"],
    ["outcomePdfPages", 4, "Saved 4 PDF pages"],
    ["outcomeOpened", 5, "Opened"],
    ["outcomeRevealed", 1, "Shown in the folder"],
    ["outcomeMergedPdfs", 1, "PDFs merged"],
    ["outcomeImagesToPdf", 1, "Images combined into a PDF"],
    ["outcomePdfText", 3, "PDF text extracted"],
    ["somethingNew", 3, "Saved"],
  ])("%s with %d outputs", (message, count, expected) => {
    expect(outcomeMessage(message, count, t)).toBe(expected);
  });
});

describe("toastDurations", () => {
  it("has the six kinds", () => {
    expect(toastDurations).toEqual({ done: 1400, hint: 1800, notice: 2600, error: 3800, running: 12000, hold: 120000 });
  });
});
