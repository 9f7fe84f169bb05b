// What the recent card shows of the history: the search, the thumbnails and the drag data.
import type { HistoryEntry } from "../../bridge/types";
import { extensionOf, fileNameOf } from "../../page/pageUtils";

/** The card offers its search only above this many entries. */
export const SEARCH_THRESHOLD = 3;

export const thumbnailExtensions: readonly string[] = ["png", "jpg", "jpeg", "webp", "gif", "bmp", "tiff", "tif", "heic", "avif"];

/** The entries whose file name holds the search text, in the order received; a blank text keeps all. */
export function filterRecent(entries: readonly HistoryEntry[], search: string): HistoryEntry[] {
  const query = search.trim().toLowerCase();
  if (query === "") return [...entries];
  return entries.filter((entry) => fileNameOf(entry.path).toLowerCase().includes(query));
}

/** What the card lists for a search text: the search applies only while its field is shown. */
export function recentShown(entries: readonly HistoryEntry[], search: string) {
  const searchable = entries.length > SEARCH_THRESHOLD;
  // A search hidden with its field would filter the list with nothing on screen to undo it.
  const query = searchable ? search.trim() : "";
  const shown = filterRecent(entries, query);
  return { searchable, query, shown, count: query === "" ? entries.length : shown.length };
}

export function hasThumbnail(entry: HistoryEntry): boolean {
  return entry.kind === "image" && thumbnailExtensions.includes(extensionOf(entry.path));
}

const WINDOWS_PATH = /^(?:[A-Za-z]:[\\/]|\\\\)/;

/** The file URI of a local path; Windows drive and network paths included. */
export function fileUriOf(path: string): string {
  const windows = WINDOWS_PATH.test(path);
  const pieces = path
    .split(windows ? /[\\/]+/ : /\/+/)
    .filter((piece) => piece !== "")
    .map((piece) => encodeURIComponent(piece).replace(/%3A/gi, ":"));
  const network = path.startsWith("\\\\");
  return (network ? "file://" : "file:///") + pieces.join("/");
}

/** The data a dragged recent item offers to other programs. */
export function shareDragData(path: string): Array<[type: string, value: string]> {
  return [
    ["text/uri-list", fileUriOf(path)],
    ["text/plain", path],
  ];
}
