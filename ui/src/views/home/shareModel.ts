// The share panel's rules that need no page: failure texts, platform captions and drag data.
import type { ShareTransferEvent } from "../../bridge/types";

export const SHARE_PATHS_TYPE = "application/x-kelto-share-paths";

/** The first code the error text contains decides the sentence; anything else is a plain failure. */
const failureKeys: ReadonlyArray<readonly [string, string]> = [
  ["share-peer-gone", "sharePeerGone"],
  ["share-unreachable", "shareUnreachable"],
  ["share-declined", "shareDeclined"],
  ["share-timeout", "shareTimeout"],
];

export function shareFailureKey(text: string): string {
  return failureKeys.find(([code]) => text.includes(code))?.[1] ?? "shareFailed";
}

export type PlatformIcon = "apple" | "monitor" | "laptop";

/** The avatar and caption of a peer's platform; every platform that is not Mac or Windows reads Linux. */
export function platformOf(platform: string): { icon: PlatformIcon; key: string } {
  if (platform === "macos") return { icon: "apple", key: "shareMac" };
  if (platform === "windows") return { icon: "monitor", key: "shareWindows" };
  return { icon: "laptop", key: "shareLinux" };
}

export function transferFraction(event: ShareTransferEvent): number {
  return event.total > 0 ? Math.min(1, event.sent / event.total) : 0;
}

/** The paths a drop carries: its JSON array of strings, else the current selection. */
export function droppedPaths(data: string, selection: readonly string[]): string[] {
  try {
    const value: unknown = JSON.parse(data);
    if (Array.isArray(value) && value.every((item) => typeof item === "string")) return value;
  } catch {
    // Not ours: the selection goes instead.
  }
  return [...selection];
}

/** A toggled path leaves the selection, or joins it at the end. */
export function togglePath(selection: readonly string[], path: string): string[] {
  return selection.includes(path) ? selection.filter((p) => p !== path) : [...selection, path];
}
