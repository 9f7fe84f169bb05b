// The capture overlay's rules that need no DOM: the selection's acceptance, where the toolbar
// goes, the frame-rate steps and the options sent with a recording.
import type { RecordingCapabilities, RecordingOptions } from "../../bridge/types";
import type { Selection } from "../../page/pageUtils";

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
