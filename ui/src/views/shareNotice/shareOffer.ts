// The share notice's offer from its window address, and its countdown rules.
import type { ShareOffer } from "../../bridge/types";
import { decodeHexParam } from "../../page/pageUtils";

export const DEFAULT_TIMEOUT_SECONDS = 45;

/** The "offer" parameter: hexadecimal UTF-8 of JSON with a non-empty transferId and fileName. */
export function parseShareOffer(param: string | null): ShareOffer | null {
  const text = decodeHexParam(param);
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const offer = value as Partial<Record<keyof ShareOffer, unknown>>;
  if (typeof offer.transferId !== "string" || offer.transferId === "") return null;
  if (typeof offer.fileName !== "string" || offer.fileName === "") return null;
  const batch = batchOf(offer.batchIndex, offer.batchTotal);
  return {
    ...batch,
    transferId: offer.transferId,
    fileName: offer.fileName,
    size: typeof offer.size === "number" && Number.isFinite(offer.size) ? offer.size : 0,
    peerName: typeof offer.peerName === "string" ? offer.peerName : "",
    timeoutSeconds:
      typeof offer.timeoutSeconds === "number" && Number.isFinite(offer.timeoutSeconds)
        ? offer.timeoutSeconds
        : DEFAULT_TIMEOUT_SECONDS,
  };
}

const isCount = (value: unknown): value is number => typeof value === "number" && Number.isInteger(value) && value >= 0;

/** The place in a batch, kept only when it names a file of a batch of two or more. */
function batchOf(index: unknown, total: unknown): { batchIndex: number; batchTotal: number } | Record<string, never> {
  if (!isCount(index) || !isCount(total) || total < 2 || index >= total) return {};
  return { batchIndex: index, batchTotal: total };
}

/** Whole seconds left: the count falls one second at a time and never below zero. */
export function secondsLeft(timeoutSeconds: number, elapsedMs: number): number {
  return Math.max(0, timeoutSeconds - Math.floor(elapsedMs / 1000));
}

/** Danger once less than a quarter of the time is left. */
export function countTone(left: number, timeoutSeconds: number): "accent" | "danger" {
  return left < timeoutSeconds / 4 ? "danger" : "accent";
}
