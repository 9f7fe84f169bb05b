// The capture overlay's rules that need no DOM: the selection and its acceptance, where the
// toolbar goes, the frame-rate steps, the options sent with a recording and its recorded size.
import type { NormalizedRect, RecordingCapabilities, RecordingOptions } from "../../bridge/types";
import { normalizeSelection, type Selection } from "../../page/pageUtils";

/** A selection narrower or lower than this, in CSS pixels, is not confirmed. */
export const MIN_SELECTION = 8;

export const FRAME_RATES = [15, 24, 30] as const;
export type FrameRate = (typeof FRAME_RATES)[number];

/** Until the back end answers, the overlay offers sound and no frame rate. */
export const DEFAULT_CAPABILITIES: RecordingCapabilities = { audio: true, fps: false };

export function isConfirmable(selection: Selection | null): selection is Selection {
  return selection !== null && selection.width >= MIN_SELECTION && selection.height >= MIN_SELECTION;
}

/** The entry after `current`, wrapping from 30 to 15; 30 for a value outside the list. */
export function nextFrameRate(current: number): FrameRate {
  const index = FRAME_RATES.indexOf(current as FrameRate);
  if (index < 0) return 30;
  return FRAME_RATES[(index + 1) % FRAME_RATES.length];
}

/**
 * 14 px under the selection and centred on it, at least 12 px inside the left, top and right
 * edges, its top never lower than 68 px above the bottom edge.
 */
export function toolbarPosition(
  selection: Pick<Selection, "left" | "top" | "width" | "height">,
  toolbarWidth: number,
  innerWidth: number,
  innerHeight: number,
): { left: number; top: number } {
  const top = Math.min(Math.max(12, selection.top + selection.height + 14), Math.max(12, innerHeight - 68));
  const left = Math.min(
    Math.max(12, selection.left + selection.width / 2 - toolbarWidth / 2),
    Math.max(12, innerWidth - toolbarWidth - 12),
  );
  return { left, top };
}

export function recordingOptions(
  capabilities: RecordingCapabilities,
  audioOn: boolean,
  frameRate: number,
): RecordingOptions {
  const options: RecordingOptions = { audio: capabilities.audio ? audioOn : false };
  if (capabilities.fps) options.fps = frameRate;
  return options;
}

/** "W × H" of the selection in CSS pixels, rounded and never below 0. */
export function sizeChipText(width: number, height: number): string {
  return `${Math.max(0, Math.round(width))} × ${Math.max(0, Math.round(height))}`;
}

/**
 * The size chip's text: for a recording the size it will record (pixels of the frozen image, made
 * even), else the selection's own.
 */
export function selectionChipText(
  selection: Pick<Selection, "width" | "height" | "normalized">,
  recording: boolean,
  imageWidth: number,
  imageHeight: number,
): string {
  const recorded = recording ? recordedSize(selection.normalized, imageWidth, imageHeight) : null;
  return recorded ? sizeChipText(recorded.width, recorded.height) : sizeChipText(selection.width, selection.height);
}

export interface Point {
  x: number;
  y: number;
}

/**
 * The selection between two pointer positions over an overlay of `width` × `height` CSS pixels. It
 * holds the pixel under the pointer at both ends, so a drag from the first pixel to the last one
 * selects the whole overlay and a press without movement one pixel; it never reaches outside.
 */
export function selectionBetween(start: Point, end: Point, width: number, height: number): Selection {
  const edges = (a: number, b: number, size: number) => {
    const within = (value: number) => Math.min(Math.max(value, 0), size);
    return [within(Math.floor(Math.min(a, b))), within(Math.floor(Math.max(a, b)) + 1)];
  };
  const [left, right] = edges(start.x, end.x, width);
  const [top, bottom] = edges(start.y, end.y, height);
  return normalizeSelection(left, top, right, bottom, width, height);
}

/**
 * The size in pixels of the frozen image that a recording of `rect` takes, by the back end's rule:
 * the area kept inside the monitor, its width and height made even (the video encoder takes no
 * odd sizes) and at least 2.
 */
export function recordedSize(
  rect: NormalizedRect,
  imageWidth: number,
  imageHeight: number,
): { width: number; height: number } {
  const fraction = (value: number) => (Number.isFinite(value) ? Math.min(Math.max(value, 0), 1) : 0);
  const axis = (start: number, length: number, extent: number) => {
    const first = Math.min(Math.round(fraction(start) * extent), Math.max(0, extent - 2));
    let size = Math.min(Math.round(Math.max(fraction(length) * extent, 2)), extent - first);
    size -= size % 2;
    return Math.max(size, 2);
  };
  return { width: axis(rect.x, rect.width, imageWidth), height: axis(rect.y, rect.height, imageHeight) };
}
