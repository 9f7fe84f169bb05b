// The page's access to the recent results: the back end's history inside the shell, a short
// list in local storage outside it. Every operation resolves to the whole list.
import { invoke, isDesktopShell, listen } from "../bridge/shell";
import type { HistoryEntry } from "../bridge/types";
import {
  LOCAL_RECENT_EVENT,
  readLocalRecent,
  readLocalRecentForImport,
  removeLocalRecent,
  writeLocalRecent,
} from "./localRecent";

type Unsubscribe = () => void;

const HISTORY_CHANGED = "history://changed";

// Outside the shell the store answers from local storage; a failed write rejects.
async function changeLocal(change: (list: HistoryEntry[]) => HistoryEntry[]): Promise<HistoryEntry[]> {
  const list = change(readLocalRecent());
  writeLocalRecent(list);
  return list;
}

function list(): Promise<HistoryEntry[]> {
  if (!isDesktopShell()) return Promise.resolve(readLocalRecent());
  return invoke<HistoryEntry[]>("history_list");
}

/** Hands the local list to the back end once; the key stays when that fails, for the next start. */
async function adopt(): Promise<HistoryEntry[]> {
  if (!isDesktopShell()) return readLocalRecent();
  const local = readLocalRecentForImport();
  if (local.length === 0) return invoke<HistoryEntry[]>("history_list");
  try {
    const merged = await invoke<HistoryEntry[]>("history_import", { entries: local });
    removeLocalRecent();
    return merged;
  } catch {
    return invoke<HistoryEntry[]>("history_list");
  }
}

async function record(paths: ReadonlyArray<string | null | undefined>): Promise<HistoryEntry[]> {
  const kept = paths.filter((path): path is string => typeof path === "string" && path !== "");
  if (kept.length === 0) return list();
  if (isDesktopShell()) return invoke<HistoryEntry[]>("history_record", { paths: kept });
  const at = Date.now();
  return changeLocal((current) => [
    ...kept.map((path) => ({ path, kind: "file" as const, at, pinned: false })),
    ...current.filter((entry) => !kept.includes(entry.path)),
  ]);
}

function setPinned(path: string, pinned: boolean): Promise<HistoryEntry[]> {
  if (isDesktopShell()) return invoke<HistoryEntry[]>("history_set_pinned", { path, pinned });
  return changeLocal((current) => current.map((entry) => (entry.path === path ? { ...entry, pinned } : entry)));
}

function remove(path: string): Promise<HistoryEntry[]> {
  if (isDesktopShell()) return invoke<HistoryEntry[]>("history_remove", { path });
  return changeLocal((current) => current.filter((entry) => entry.path !== path));
}

/** Inside the shell the back end keeps the favourites; the local list has no such rule. */
function clear(): Promise<HistoryEntry[]> {
  if (isDesktopShell()) return invoke<HistoryEntry[]>("history_clear");
  return changeLocal(() => []);
}

function onChanged(callback: (entries: HistoryEntry[]) => void): Unsubscribe {
  if (!isDesktopShell()) {
    const follow = () => callback(readLocalRecent());
    window.addEventListener(LOCAL_RECENT_EVENT, follow);
    return () => window.removeEventListener(LOCAL_RECENT_EVENT, follow);
  }
  // The subscription is set up asynchronously; an early unsubscribe must still release it.
  let released = false;
  let release: Unsubscribe | null = null;
  void listen<HistoryEntry[]>(HISTORY_CHANGED, ({ payload }) => {
    if (!released && Array.isArray(payload)) callback(payload);
  }).then((unlisten) => {
    if (released) unlisten();
    else release = unlisten;
  });
  return () => {
    released = true;
    release?.();
  };
}

export const historyStore = { list, adopt, record, setPinned, remove, clear, onChanged };

export type HistoryStore = typeof historyStore;
