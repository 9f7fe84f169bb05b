import { describe, expect, it } from "vitest";
import { lookupText } from "../../i18n/lookupText";
import { shortcutList } from "./shortcuts";

describe("shortcutList", () => {
  it.each([
    ["en", ["Alt+Shift+3"], "Alt+Shift+3 (Record area)"],
    ["en", ["Alt+Shift+2", "Alt+Shift+4"], "Alt+Shift+2 (Capture area) and Alt+Shift+4 (Full screen)"],
    ["en", ["Alt+Shift+2", "Alt+Shift+3", "Alt+Shift+4"], "Alt+Shift+2 (Capture area), Alt+Shift+3 (Record area), and Alt+Shift+4 (Full screen)"],
    ["zh", ["Alt+Shift+3"], "Alt+Shift+3（录制区域）"],
    ["zh", ["Alt+Shift+2", "Alt+Shift+3"], "Alt+Shift+2（区域截图）和Alt+Shift+3（录制区域）"],
    ["en", ["Ctrl+Alt+9"], "Ctrl+Alt+9"],
    ["en", [], ""],
  ] as const)("%s %j", (lang, accelerators, expected) => {
    expect(shortcutList(accelerators, lang, (key, values) => lookupText(lang, key, values))).toBe(expected);
  });
});
