// The share panel's rules that need no page: failure texts, platform captions and drag data.
import type { ShareTransferEvent } from "../../bridge/types";
import { errorCode, errorText } from "../../page/pageUtils";

export const SHARE_PATHS_TYPE = "application/x-kelto-share-paths";

// The share result codes the panel names; every other failure is a plain one.
const failureKeys: ReadonlyArray<readonly [string, string]> = [
  ["share-peer-gone", "sharePeerGone"],
  ["share-unreachable", "shareUnreachable"],
  ["share-declined", "shareDeclined"],
  ["share-timeout", "shareTimeout"],
];

/**
 * The sentence of a failed send: the back end's code when the failure carries one, else the first
 * code that the error text contains (a back end that sends texts only, such as the sample one).
 */
export function shareFailureKey(failure: unknown): string {
  const code = errorCode(failure);
  const text = errorText(failure);
  const row = failureKeys.find(([known]) => (code !== null ? known === code : text.includes(known)));
  return row?.[1] ?? "shareFailed";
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
