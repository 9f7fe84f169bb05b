import { describe, expect, it } from "vitest";
import { en, zh } from "./stringTables";
import { lookupText, outcomeMessage, pluralForm, toastDurations } from "./lookupText";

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

describe("counts", () => {
  it.each([
    ["en", 0, "other"],
    ["en", 1, "one"],
    ["en", 2, "other"],
    ["en", 1.5, "other"],
    ["en", -1, "other"],
    ["zh", 1, "other"],
    ["zh", 2, "other"],
    ["fr", 1, "one"],
  ] as const)("%s %d is %s", (lang, count, form) => {
    expect(pluralForm(lang, count)).toBe(form);
  });

  it.each([
    ["en", "itemCount", { count: 1 }, "1 item"],
    ["en", "itemCount", { count: 0 }, "0 items"],
    ["en", "itemCount", { count: 2 }, "2 items"],
    ["en", "itemCount", { count: 21 }, "21 items"],
    ["en", "itemCount", undefined, "{count} items"],
    ["zh", "itemCount", { count: 1 }, "1 项"],
    ["zh", "itemCount", { count: 3 }, "3 项"],
    ["fr", "itemCount", { count: 1 }, "1 item"],
    ["en", "setupToolsMissing", { count: 1 }, "1 optional tool is missing. Core conversion works without it; its wedges stay empty."],
    ["en", "setupToolsMissing", { count: 2 }, "2 optional tools are missing. Core conversion works without them; those wedges stay empty."],
    ["en", "hotkeysHeld", { count: 1, shortcuts: "Alt+Shift+3" }, "Another program holds Alt+Shift+3, so this shortcut does nothing here."],
    ["en", "hotkeysHeld", { count: 2, shortcuts: "Alt+Shift+2 and Alt+Shift+3" }, "Another program holds Alt+Shift+2 and Alt+Shift+3, so these shortcuts do nothing here."],
    ["en", "agoMinutes", { count: 1 }, "1m ago"],
  ] as const)("%s %s %j", (lang, key, values, expected) => {
    expect(lookupText(lang, key, values)).toBe(expected);
  });

  it("gives every one-form key its base key, and Chinese the same text for both", () => {
    const oneForms = Object.keys(en).filter((key) => key.endsWith("_one"));
    expect(oneForms.length).toBeGreaterThan(0);
    for (const key of oneForms) {
      const base = key.slice(0, -"_one".length);
      expect(Object.keys(en), key).toContain(base);
      expect(zh[key as keyof typeof zh], key).toBe(zh[base as keyof typeof zh]);
    }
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
