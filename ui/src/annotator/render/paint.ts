// The annotator's visible canvas and the flattened image that it saves, crops, frames or cuts out.
import { boxOf, type Annotation } from "../model/annotation";
import { drawAnnotation } from "./drawAnnotation";
import { context2d, createSurface, type Context2D, type Surface } from "./surface";

export const CROP_SHADE = "rgba(20, 14, 12, 0.46)";

/** The base image at its own size, then every committed mark in the order made. */
export function drawFlattened(context: Context2D, baseImage: CanvasImageSource, annotations: readonly Annotation[], W: number): void {
  context.drawImage(baseImage, 0, 0);
  for (const mark of annotations) drawAnnotation(context, mark, W);
}

/** The pending crop's dashed outline, and a shade over everything outside its box as it stands. */
export function drawPendingCrop(context: Context2D, crop: Annotation, W: number, H: number): void {
  drawAnnotation(context, crop, W);
  const { left, top, width, height } = boxOf(crop);
  const right = left + width;
  const bottom = top + height;
  context.save();
  context.fillStyle = CROP_SHADE;
  context.fillRect(0, 0, W, top);
  context.fillRect(0, bottom, W, H - bottom);
  context.fillRect(0, top, left, height);
  context.fillRect(right, top, W - right, height);
  context.restore();
}

export function paintAnnotatorCanvas(
  canvas: Surface,
  baseImage: CanvasImageSource | null,
  annotations: readonly Annotation[],
  pendingCrop: Annotation | null,
  liveMark: Annotation | null,
): void {
  const context = context2d(canvas);
  if (!context) return;
  const W = canvas.width;
  context.clearRect(0, 0, W, canvas.height);
  if (baseImage) context.drawImage(baseImage, 0, 0);
  for (const mark of annotations) drawAnnotation(context, mark, W);
  if (pendingCrop) drawPendingCrop(context, pendingCrop, W, canvas.height);
  if (liveMark) drawAnnotation(context, liveMark, W);
}

/** A new canvas of the given size with the image and its marks burnt in, or null without either. */
export function flattenAnnotations(
  baseImage: CanvasImageSource | null,
  annotations: readonly Annotation[],
  width: number,
  height: number,
): Surface | null {
  if (!baseImage) return null;
  const canvas = createSurface(width, height);
  const context = context2d(canvas);
  if (!context) return null;
  drawFlattened(context, baseImage, annotations, width);
  return canvas;
}
