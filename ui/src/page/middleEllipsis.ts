// Cutting a long name in its middle, so that both its start and its end stay readable: the end of
// a generated name ("Kelto-20261226-101500.png") is what tells two results apart.

export const ELLIPSIS = "…";

export interface MiddleEllipsisOptions {
  /** Keep the extension whole after the cut ("…101500.png"); off for folders. */
  extension?: boolean;
}

// An extension is a short run after the last dot of a name that does not start with that dot.
const EXTENSION = /(?<=[^./\\])\.[^./\\\s]{1,8}$/u;

/**
 * The longest form of `text` that `fits`: the text itself, or its start, "…" and its end, with as
 * many characters kept as fit (the end gets the odd one) and the extension kept whole. Blanks at
 * the cut are dropped. When not even "…" and the extension fit, the extension is cut too; "…" is
 * the shortest answer. `fits` must accept longer texts only when it accepts their shorter forms.
 */
export function middleEllipsis(text: string, fits: (candidate: string) => boolean, options: MiddleEllipsisOptions = {}): string {
  if (fits(text)) return text;
  const extension = options.extension === false ? "" : (EXTENSION.exec(text)?.[0] ?? "");
  // Code points, so that no cut splits a surrogate pair.
  const stem = Array.from(text.slice(0, text.length - extension.length));
  const cut = (kept: number) =>
    stem.slice(0, Math.floor(kept / 2)).join("").trimEnd() +
    ELLIPSIS +
    stem.slice(stem.length - Math.ceil(kept / 2)).join("").trimStart() +
    extension;
  if (!fits(cut(0))) return extension === "" ? ELLIPSIS : middleEllipsis(text, fits, { extension: false });
  // The largest number of kept characters that fits, found by halving [0, stem.length - 1].
  let low = 0;
  let high = stem.length - 1;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (fits(cut(middle))) low = middle;
    else high = middle - 1;
  }
  return cut(low);
}
