// The recent list kept in the page's local storage, for a page that runs outside the shell and
// until it has handed its list over to the back end.
import type { HistoryEntry } from "../bridge/types";

export const LOCAL_RECENT_KEY = "kelto.recent";
export const LOCAL_RECENT_EVENT = "kelto:recent";
export const LOCAL_RECENT_LIMIT = 8;

/** The elements with a non-empty path, each kept whole with `pinned` defaulting to false. */
export function parseLocalRecent(text: string | null): HistoryEntry[] {
  if (text === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const entries: HistoryEntry[] = [];
  for (const element of value) {
    if (typeof element !== "object" || element === null) continue;
    const record = element as Record<string, unknown>;
    if (typeof record.path !== "string" || record.path === "") continue;
    entries.push({ ...(record as unknown as HistoryEntry), pinned: (record.pinned as boolean | null | undefined) ?? false });
  }
  return entries;
}

function storedText(): string | null {
  try {
    return localStorage.getItem(LOCAL_RECENT_KEY);
  } catch {
    return null;
  }
}

export function readLocalRecent(): HistoryEntry[] {
  return parseLocalRecent(storedText()).slice(0, LOCAL_RECENT_LIMIT);
}

/** Uncapped: every entry the page ever kept goes to the back end. */
export function readLocalRecentForImport(): HistoryEntry[] {
  return parseLocalRecent(storedText());
}

/** Throws when the storage refuses the write, so that the store's operation fails. */
export function writeLocalRecent(list: readonly HistoryEntry[]): void {
  localStorage.setItem(LOCAL_RECENT_KEY, JSON.stringify(list.slice(0, LOCAL_RECENT_LIMIT)));
  window.dispatchEvent(new Event(LOCAL_RECENT_EVENT));
}

export function removeLocalRecent(): void {
  try {
    localStorage.removeItem(LOCAL_RECENT_KEY);
  } catch {
    // The next start tries the hand-over again; nothing is lost.
  }
}

/** Changes made in this window ("kelto:recent") and in other windows of the page ("storage"). */
export function onLocalRecentChange(callback: () => void): () => void {
  window.addEventListener(LOCAL_RECENT_EVENT, callback);
  window.addEventListener("storage", callback);
  return () => {
    window.removeEventListener(LOCAL_RECENT_EVENT, callback);
    window.removeEventListener("storage", callback);
  };
}
