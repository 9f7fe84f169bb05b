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

export type PluralForm = "one" | "other";

// The forms a count takes, by language. A table holds a key's "other" text under the key itself
// and its "one" text under the key and "_one" ("itemCount_one"); Chinese has a single form.
const pluralRules: Record<Language, (count: number) => PluralForm> = {
  en: (count) => (count === 1 ? "one" : "other"),
  zh: () => "other",
};

/** The form of a count in a language; a language without rules counts as English. */
export function pluralForm(lang: Language | string, count: number): PluralForm {
  const rule = Object.prototype.hasOwnProperty.call(pluralRules, lang) ? pluralRules[lang as Language] : pluralRules.en;
  return rule(count);
}

/**
 * The text of `key` in `lang`, else in English, else the key itself, with every "{name}" of
 * `values` filled in. Placeholders without a value stay as they are. A numeric `count` picks the
 * key's plural form in the language whose table gives the text.
 */
export function lookupText(lang: Language | string, key: string, values?: TextValues): string {
  const tables = stringTables as Record<string, Record<string, string>>;
  const source = ownText(tables[lang], key) !== undefined ? lang : "en";
  const count = values?.count;
  const form = typeof count === "number" ? pluralForm(source, count) : "other";
  let text = (form === "other" ? undefined : ownText(tables[source], `${key}_${form}`)) ?? ownText(tables[source], key) ?? key;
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
