// The engine separates every character it reads from Chinese by a blank ("你 好 世界"), as it
// does words of a Latin script. A Chinese reader expects none between Han characters or next to
// full-width punctuation; text in a Latin script keeps its blanks, also beside Han.

// Han characters, CJK symbols and punctuation (without the ideographic space), the vertical and
// compatibility forms, and the full-width forms (，！？（）ＡＢＣ).
const CJK = "[\\p{Script=Han}\\u3001-\\u303F\\uFE10-\\uFE1F\\uFE30-\\uFE4F\\uFF00-\\uFFEF]";
// Blanks within a line; line breaks stay.
const BLANKS = "[ \\t\\u00A0\\u3000]+";
const between = new RegExp(`(?<=${CJK})${BLANKS}(?=${CJK})`, "gu");

/** The text with the blanks between two CJK characters removed. */
export function closeCjkSpaces(text: string): string {
  return text.replace(between, "");
}
