// Small helpers shared by several views. None of them touches the DOM or throws.

const HEX_PARAM = /^[0-9a-fA-F]+$/;

/** Text carried in a window address as hexadecimal digit pairs of its UTF-8 bytes. */
export function decodeHexParam(value: string | null | undefined): string | null {
  if (!value || value.length % 2 !== 0 || !HEX_PARAM.test(value)) return null;
  const bytes = new Uint8Array(value.length / 2);
  for (let i = 0; i < bytes.length; i++) {
    bytes[i] = parseInt(value.slice(i * 2, i * 2 + 2), 16);
  }
  // Not fatal: a malformed sequence becomes U+FFFD instead of failing.
  return new TextDecoder("utf-8").decode(bytes);
}

export function fileNameOf(path: string): string {
  const pieces = path.split(/[\\/]/);
  return pieces[pieces.length - 1] || path;
}

export function folderOf(path: string): string {
  const forward = path.replace(/\\/g, "/");
  const slash = forward.lastIndexOf("/");
  return slash > 0 ? forward.slice(0, slash) : forward;
}

export function extensionOf(path: string): string {
  const name = fileNameOf(path);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}

/** The text of a failure: an error's message or the value itself, without a leading "Error:". */
export function errorText(error: unknown): string {
  const text =
    error instanceof Error
      ? error.message
      : typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string"
        ? (error as { message: string }).message
        : String(error);
  return text.replace(/^Error:\s*/, "").trim();
}

/** The code the back end named a failure with, or null when it sent only a text. */
export function errorCode(error: unknown): string | null {
  if (typeof error !== "object" || error === null) return null;
  const code = (error as { code?: unknown }).code;
  return typeof code === "string" && code !== "" ? code : null;
}

function detectMac(): boolean {
  if (typeof navigator === "undefined") return false;
  const platform = (navigator.platform ?? "").toLowerCase();
  const agent = (navigator.userAgent ?? "").toLowerCase();
  return platform.includes("mac") || agent.includes("mac os x");
}

export const isMacPlatform: boolean = detectMac();

const BYTE_UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

export function formatBytes(n: number): string {
  if (typeof n !== "number" || !Number.isFinite(n) || n <= 0) return "0 B";
  // Counted by comparison rather than log() so that exact powers of 1024 never round down a unit,
  // and values below one byte stay in bytes.
  let unit = 0;
  while (unit < BYTE_UNITS.length - 1 && n >= 1024 ** (unit + 1)) unit++;
  const value = n / 1024 ** unit;
  const digits = value >= 10 || unit === 0 ? 0 : 1;
  return `${value.toFixed(digits)} ${BYTE_UNITS[unit]}`;
}

export function formatDuration(ms: number): string {
  const total = Number.isFinite(ms) ? Math.max(0, Math.floor(ms / 1000)) : 0;
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  const fields = hours > 0 ? [hours, minutes, seconds] : [minutes, seconds];
  return fields.map((field) => String(field).padStart(2, "0")).join(":");
}

export type TextLookup = (key: string, values?: Record<string, string | number>) => string;

export function timeAgo(at: number, t: TextLookup, now: number = Date.now()): string {
  const minutes = Math.floor((now - at) / 60000);
  if (!(minutes >= 1)) return t("agoNow");
  if (minutes < 60) return t("agoMinutes", { count: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return t("agoHours", { count: hours });
  return t("agoDays", { count: Math.floor(hours / 24) });
}

export interface NormalizedRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Selection {
  left: number;
  top: number;
  width: number;
  height: number;
  normalized: NormalizedRect;
}

export function normalizeSelection(
  x1: number,
  y1: number,
  x2: number,
  y2: number,
  overlayWidth: number,
  overlayHeight: number,
): Selection {
  const left = Math.min(x1, x2);
  const top = Math.min(y1, y2);
  const width = Math.abs(x2 - x1);
  const height = Math.abs(y2 - y1);
  return {
    left,
    top,
    width,
    height,
    normalized: {
      x: left / overlayWidth,
      y: top / overlayHeight,
      width: width / overlayWidth,
      height: height / overlayHeight,
    },
  };
}
