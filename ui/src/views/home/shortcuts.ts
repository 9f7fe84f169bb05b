import type { Language } from "../../bridge/types";
import type { Translate } from "../../i18n/lookupText";

export type BarAction = "fullscreen" | "capture" | "record";

export interface BarShortcut {
  action: BarAction;
  /** The text key of the bar button, which also names what the shortcut does. */
  label: string;
  /** As the back end names it when it registers it. */
  shortcut: string;
  macShortcut: string;
}

/** The home bar's actions in their order, each with its global shortcut. */
export const barShortcuts: readonly BarShortcut[] = [
  { action: "fullscreen", label: "fullScreen", shortcut: "Alt+Shift+4", macShortcut: "⌥⇧4" },
  { action: "capture", label: "capture", shortcut: "Alt+Shift+2", macShortcut: "⌥⇧2" },
  { action: "record", label: "record", shortcut: "Alt+Shift+3", macShortcut: "⌥⇧3" },
];

/**
 * The shortcuts the back end could not register, each with what it does ("Alt+Shift+3 (Record
 * area)"), listed as the language lists things ("…, … and …").
 */
export function shortcutList(accelerators: readonly string[], lang: Language, t: Translate): string {
  const names = accelerators.map((accelerator) => {
    const known = barShortcuts.find((entry) => entry.shortcut === accelerator);
    return known ? t("hotkeyNamed", { shortcut: accelerator, action: t(known.label) }) : accelerator;
  });
  return new Intl.ListFormat(lang === "zh" ? "zh-CN" : "en", { type: "conjunction" }).format(names);
}
