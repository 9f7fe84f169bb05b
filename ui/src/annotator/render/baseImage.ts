// The operations that make a new base image from the flattened one.
import { backgroundFrame, cutOutPixels, type PixelRect } from "../model/operations";
import { context2d, createSurface, type Surface } from "./surface";

export const BACKGROUND_STOPS: ReadonlyArray<[number, string]> = [
  [0, "#ffb45f"],
  [0.52, "#ff7048"],
  [1, "#c56fe6"],
];

export function croppedImage(flat: Surface, rect: PixelRect): Surface | null {
  const canvas = createSurface(rect.width, rect.height);
  const context = context2d(canvas);
  if (!context) return null;
  context.drawImage(flat, rect.left, rect.top, rect.width, rect.height, 0, 0, rect.width, rect.height);
  return canvas;
}

/** The image on an orange-to-violet gradient, inset by a margin with rounded corners. */
export function framedImage(flat: Surface): Surface | null {
  const W = flat.width;
  const H = flat.height;
  const frame = backgroundFrame(W, H);
  const canvas = createSurface(frame.width, frame.height);
  const context = context2d(canvas);
  if (!context) return null;
  const gradient = context.createLinearGradient(0, 0, frame.width, frame.height);
  for (const [at, colour] of BACKGROUND_STOPS) gradient.addColorStop(at, colour);
  context.fillStyle = gradient;
  context.fillRect(0, 0, frame.width, frame.height);
  context.save();
  context.beginPath();
  context.roundRect(frame.margin, frame.margin, W, H, frame.radius);
  context.clip();
  context.drawImage(flat, frame.margin, frame.margin);
  context.restore();
  return canvas;
}

/** The image with every pixel near the corners' colour made transparent. */
export function cutOutImage(flat: Surface): Surface | null {
  const W = flat.width;
  const H = flat.height;
  const source = context2d(flat);
  const canvas = createSurface(W, H);
  const context = context2d(canvas);
  if (!source || !context) return null;
  const pixels = source.getImageData(0, 0, W, H);
  cutOutPixels(pixels);
  context.putImageData(pixels, 0, 0);
  return canvas;
}

/**
 * The canvas as a PNG data URL. Encoded through a blob, which the web view does off the script
 * thread, so that a large image does not freeze the page while it is saved.
 */
export async function encodePng(surface: Surface): Promise<string> {
  const blob =
    surface instanceof HTMLCanvasElement
      ? await new Promise<Blob | null>((resolve) => surface.toBlob(resolve, "image/png"))
      : await surface.convertToBlob({ type: "image/png" });
  if (!blob) throw new Error("The image could not be encoded.");
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("The image could not be encoded."));
    reader.readAsDataURL(blob);
  });
}
