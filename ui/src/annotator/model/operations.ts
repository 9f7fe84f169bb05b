// The geometry of the annotator's operations, apart from any drawing.
import { distance, type Annotation, type Point } from "./annotation";

/** A drag keeps its mark only when it went further than this, in canvas pixels. */
export const MIN_DRAG_DISTANCE = 3;

/** A crop smaller than this in either direction is not applied. */
export const MIN_CROP_SIZE = 4;

export function dragKeepsMark(start: Point, end: Point): boolean {
  return distance(start, end) > MIN_DRAG_DISTANCE;
}

/** The number that the next "number" mark carries: one more than the largest so far. */
export function nextNumber(marks: readonly Annotation[]): number {
  let largest = 0;
  for (const mark of marks) {
    if (mark.kind === "number" && mark.number !== undefined && mark.number > largest) largest = mark.number;
  }
  return largest + 1;
}

export interface PixelRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The crop's box clamped to the canvas, or null when it would be too small to apply. */
export function cropRect(crop: Annotation, canvasWidth: number, canvasHeight: number): PixelRect | null {
  const left = Math.max(0, Math.min(crop.x1, crop.x2));
  const top = Math.max(0, Math.min(crop.y1, crop.y2));
  const right = Math.min(canvasWidth, Math.max(crop.x1, crop.x2));
  const bottom = Math.min(canvasHeight, Math.max(crop.y1, crop.y2));
  const width = Math.round(right - left);
  const height = Math.round(bottom - top);
  if (width < MIN_CROP_SIZE || height < MIN_CROP_SIZE) return null;
  return { left, top, width, height };
}

export interface BackgroundFrame {
  margin: number;
  radius: number;
  width: number;
  height: number;
}

/** The gradient frame around a W × H image: its margin, the image's corner radius, the new size. */
export function backgroundFrame(W: number, H: number): BackgroundFrame {
  const margin = Math.max(24, Math.round(0.07 * Math.max(W, H)));
  return { margin, radius: Math.max(14, Math.round(0.45 * margin)), width: W + 2 * margin, height: H + 2 * margin };
}

/** Pixels this close to the corners' mean colour, or closer, become transparent in a cut-out. */
export const CUTOUT_DISTANCE = 42;

export interface RgbaPixels {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}

/**
 * Clears, in place, every pixel whose colour lies within `maxDistance` of the mean colour of the
 * four corners. Alpha is ignored in the comparison; nothing tests connection to the border, so
 * matching pixels inside the subject clear too.
 */
export function cutOutPixels({ data, width, height }: RgbaPixels, maxDistance: number = CUTOUT_DISTANCE): void {
  if (width <= 0 || height <= 0) return;
  const corners = [0, width - 1, (height - 1) * width, (height - 1) * width + width - 1];
  const reference = [0, 1, 2].map((channel) => corners.reduce((sum, at) => sum + data[at * 4 + channel], 0) / 4);
  const limit = maxDistance * maxDistance;
  for (let at = 0; at < data.length; at += 4) {
    const dr = data[at] - reference[0];
    const dg = data[at + 1] - reference[1];
    const db = data[at + 2] - reference[2];
    if (dr * dr + dg * dg + db * db <= limit) data[at + 3] = 0;
  }
}
