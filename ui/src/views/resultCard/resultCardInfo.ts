// The result card's record from its window address, and the rules that need no DOM.
import type { ResultCardInfo } from "../../bridge/types";
import { decodeHexParam, extensionOf } from "../../page/pageUtils";

export const DEFAULT_TTL_MS = 8000;

const THUMBNAIL_EXTENSIONS = new Set(["png", "jpg", "jpeg", "webp", "gif", "bmp", "tiff", "tif"]);

/** The "info" parameter: hexadecimal UTF-8 of a JSON record with a non-empty `path`; else none. */
export function parseResultCardInfo(param: string | null): ResultCardInfo | null {
  const text = decodeHexParam(param);
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const record = value as Partial<Record<keyof ResultCardInfo, unknown>>;
  if (typeof record.path !== "string" || record.path === "") return null;
  return {
    path: record.path,
    name: typeof record.name === "string" ? record.name : "",
    kind: record.kind === "video" ? "video" : "image",
    ttlMs: typeof record.ttlMs === "number" && Number.isFinite(record.ttlMs) ? record.ttlMs : DEFAULT_TTL_MS,
  };
}

export function hasThumbnail(info: ResultCardInfo): boolean {
  return info.kind === "image" && THUMBNAIL_EXTENSIONS.has(extensionOf(info.path));
}

/** The fuse's fill in percent: 0 when the time to live is not positive. */
export function fusePercent(remainingMs: number, ttlMs: number): number {
  return ttlMs > 0 ? (remainingMs / ttlMs) * 100 : 0;
}
