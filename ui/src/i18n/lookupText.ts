import type { Language } from "../bridge/types";
import { stringTables } from "./stringTables";

export type TextValues = Record<string, string | number>;
export type Translate = (key: string, values?: TextValues) => string;

/** How long a transient message stays, in milliseconds, by its kind. */
export const toastDurations = {
  done: 1400,
  hint: 1800,
  notice: 2600,
  error: 3800,
  running: 12000,
  hold: 120000,
} as const;

function ownText(table: Record<string, string> | undefined, key: string): string | undefined {
  // Own keys only: "toString" or "constructor" are not texts.
  return table && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

/**
 * The text of `key` in `lang`, else in English, else the key itself, with every "{name}" of
 * `values` filled in. Placeholders without a value stay as they are.
 */
export function lookupText(lang: Language | string, key: string, values?: TextValues): string {
  const tables = stringTables as Record<string, Record<string, string>>;
  let text = ownText(tables[lang], key) ?? ownText(tables.en, key) ?? key;
  if (values) {
    for (const [name, value] of Object.entries(values)) {
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return text;
}

const ownTextOutcomes = new Set(["outcomeRevealed", "outcomeOpened", "outcomeMergedPdfs", "outcomeImagesToPdf", "outcomePdfText"]);
const countedOutcomes = new Set(["outcomeSaved", "outcomePdfPages"]);

/** The message shown when a file action finishes, from its outcome key and number of outputs. */
export function outcomeMessage(message: string, count: number, t: Translate): string {
  if (ownTextOutcomes.has(message)) return t(message);
  if (countedOutcomes.has(message) && count !== 1) return t(message, { count });
  return t("saved");
}
