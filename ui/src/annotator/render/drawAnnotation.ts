// How each kind of mark is drawn. Every size follows W, the width of the canvas drawn on.
import { boxOf, type Annotation, type StampAnnotation } from "../model/annotation";
import { arrowHeadLength, numberLabelSize, numberRadius, stampRadius, strokeWidth, textOutlineWidth, textSize } from "../model/sizes";
import { context2d, createSurface, type Context2D, type Surface } from "./surface";

export const markColours = {
  stroke: "#ff5a2f",
  highlight: "rgba(255, 213, 59, 0.42)",
  redact: "#111111",
  numberDisc: "#f04f24",
  label: "#fffdf9",
  cropOutline: "#fff4e8",
  textFill: "#f04f24",
  textOutline: "rgba(255,255,255,0.92)",
  stampGlyphStroke: "rgba(255,255,255,0.94)",
  stampGlyphFill: "#fffdf9",
  stamp: { check: "#1aa260", cross: "#e0342b", star: "#f5a623" },
} as const;

export const MARK_FONT_FAMILY = "-apple-system, BlinkMacSystemFont, sans-serif";

/** The pixelate mark's blocks are about this many pixels on a side. */
const PIXELATE_BLOCK = 12;
/** Blur shrinks its region by this factor before the filter, so a large region blurs fast. */
const BLUR_SHRINK = 10;

/**
 * Draws one mark and leaves the context's drawing state as it found it. Blur and pixelate read
 * the pixels of `source` (the context's own canvas unless another is given, as when a mark
 * being dragged is drawn on a layer above the image).
 */
export function drawAnnotation(context: Context2D, a: Annotation, W: number, source: Surface = context.canvas): void {
  context.save();
  context.lineCap = "round";
  context.lineJoin = "round";
  context.lineWidth = strokeWidth(W);
  const box = boxOf(a);
  switch (a.kind) {
    case "rectangle":
      context.strokeStyle = markColours.stroke;
      context.strokeRect(box.left, box.top, box.width, box.height);
      break;
    case "arrow":
      drawArrow(context, a, arrowHeadLength(W));
      break;
    case "highlight":
      context.fillStyle = markColours.highlight;
      context.fillRect(box.left, box.top, box.width, box.height);
      break;
    case "redact":
      context.fillStyle = markColours.redact;
      context.fillRect(box.left, box.top, box.width, box.height);
      break;
    case "blur":
      if (box.width > 0 && box.height > 0) drawBlurRegion(context, box.left, box.top, box.width, box.height, source);
      break;
    case "pixelate":
      if (box.width > 0 && box.height > 0) drawPixelated(context, box.left, box.top, box.width, box.height, source);
      break;
    case "number": {
      const r = numberRadius(W);
      context.fillStyle = markColours.numberDisc;
      context.beginPath();
      context.arc(a.x1, a.y1, r, 0, Math.PI * 2);
      context.fill();
      context.fillStyle = markColours.label;
      context.font = `700 ${numberLabelSize(W)}px ${MARK_FONT_FAMILY}`;
      context.textAlign = "center";
      context.textBaseline = "middle";
      context.fillText(String(a.number ?? 1), a.x1, a.y1);
      break;
    }
    case "stamp":
      drawStamp(context, a, W);
      break;
    case "crop":
      context.strokeStyle = markColours.cropOutline;
      context.setLineDash([10, 7]);
      context.strokeRect(box.left, box.top, box.width, box.height);
      break;
    case "text":
      context.font = `600 ${textSize(W)}px ${MARK_FONT_FAMILY}`;
      context.textBaseline = "top";
      context.textAlign = "left";
      context.lineWidth = textOutlineWidth(W);
      context.strokeStyle = markColours.textOutline;
      context.strokeText(a.text, a.x1, a.y1);
      context.fillStyle = markColours.textFill;
      context.fillText(a.text, a.x1, a.y1);
      break;
  }
  context.restore();
}

function drawArrow(context: Context2D, a: Annotation, head: number): void {
  const angle = Math.atan2(a.y2 - a.y1, a.x2 - a.x1);
  const side = Math.PI / 7;
  context.strokeStyle = markColours.stroke;
  context.beginPath();
  context.moveTo(a.x1, a.y1);
  context.lineTo(a.x2, a.y2);
  context.moveTo(a.x2, a.y2);
  context.lineTo(a.x2 - head * Math.cos(angle - side), a.y2 - head * Math.sin(angle - side));
  context.moveTo(a.x2, a.y2);
  context.lineTo(a.x2 - head * Math.cos(angle + side), a.y2 - head * Math.sin(angle + side));
  context.stroke();
}

function drawPixelated(context: Context2D, left: number, top: number, width: number, height: number, source: Surface): void {
  const small = createSurface(Math.max(1, Math.round(width / PIXELATE_BLOCK)), Math.max(1, Math.round(height / PIXELATE_BLOCK)));
  const smallContext = context2d(small);
  if (!smallContext) return;
  smallContext.imageSmoothingEnabled = true;
  smallContext.drawImage(source, left, top, width, height, 0, 0, small.width, small.height);
  context.save();
  context.beginPath();
  context.rect(left, top, width, height);
  context.clip();
  context.imageSmoothingEnabled = false;
  context.drawImage(small, left, top, width, height);
  context.restore();
}

/** Blurs a region of the canvas: shrunk tenfold, then drawn back enlarged through a Gaussian blur. */
export function drawBlurRegion(
  context: Context2D,
  left: number,
  top: number,
  width: number,
  height: number,
  source: Surface = context.canvas,
): void {
  const region = createSurface(Math.max(1, Math.round(width)), Math.max(1, Math.round(height)));
  const regionContext = context2d(region);
  if (!regionContext) return;
  regionContext.drawImage(source, left, top, width, height, 0, 0, region.width, region.height);
  const small = createSurface(Math.max(1, Math.round(region.width / BLUR_SHRINK)), Math.max(1, Math.round(region.height / BLUR_SHRINK)));
  const smallContext = context2d(small);
  if (!smallContext) return;
  smallContext.imageSmoothingEnabled = true;
  smallContext.drawImage(region, 0, 0, small.width, small.height);
  context.save();
  context.beginPath();
  context.rect(left, top, width, height);
  context.clip();
  context.imageSmoothingEnabled = true;
  context.filter = `blur(${Math.max(2, Math.round(Math.min(width, height) / 24))}px)`;
  context.drawImage(small, left, top, width, height);
  context.restore();
}

/**
 * The blur of a mark being dragged, redrawn at every pointer move: the same shrunk picture,
 * blurred while small by a tenth of the radius and then enlarged, which looks the same at a
 * fraction of the cost on a large image. The mark itself is drawn by drawBlurRegion once kept.
 */
export function drawBlurPreview(context: Context2D, a: Annotation, source: Surface): void {
  const { left, top, width, height } = boxOf(a);
  if (width <= 0 || height <= 0) return;
  const small = createSurface(Math.max(1, Math.round(width / BLUR_SHRINK)), Math.max(1, Math.round(height / BLUR_SHRINK)));
  const blurred = createSurface(small.width, small.height);
  const smallContext = context2d(small);
  const blurredContext = context2d(blurred);
  if (!smallContext || !blurredContext) return;
  smallContext.imageSmoothingEnabled = true;
  smallContext.drawImage(source, left, top, width, height, 0, 0, small.width, small.height);
  blurredContext.filter = `blur(${Math.max(2, Math.round(Math.min(width, height) / 24)) / BLUR_SHRINK}px)`;
  blurredContext.drawImage(small, 0, 0);
  context.save();
  context.beginPath();
  context.rect(left, top, width, height);
  context.clip();
  context.imageSmoothingEnabled = true;
  context.drawImage(blurred, left, top, width, height);
  context.restore();
}

export function drawStamp(context: Context2D, a: StampAnnotation, W: number): void {
  const kind = a.stamp ?? "check";
  const R = stampRadius(W);
  context.save();
  context.translate(a.x1, a.y1);
  context.fillStyle = markColours.stamp[kind];
  context.beginPath();
  context.arc(0, 0, R, 0, Math.PI * 2);
  context.fill();
  context.strokeStyle = markColours.stampGlyphStroke;
  context.fillStyle = markColours.stampGlyphFill;
  context.lineCap = "round";
  context.lineJoin = "round";
  context.beginPath();
  if (kind === "check") {
    context.lineWidth = Math.max(4, 0.34 * R);
    context.moveTo(-0.46 * R, 0.04 * R);
    context.lineTo(-0.12 * R, 0.42 * R);
    context.lineTo(0.5 * R, -0.4 * R);
    context.stroke();
  } else if (kind === "cross") {
    const d = 0.42 * R;
    context.lineWidth = Math.max(4, 0.3 * R);
    context.moveTo(-d, -d);
    context.lineTo(d, d);
    context.moveTo(d, -d);
    context.lineTo(-d, d);
    context.stroke();
  } else {
    for (let i = 0; i < 10; i++) {
      const angle = (i * Math.PI) / 5 - Math.PI / 2;
      const reach = (i % 2 === 0 ? 0.62 : 0.26) * R;
      if (i === 0) context.moveTo(reach * Math.cos(angle), reach * Math.sin(angle));
      else context.lineTo(reach * Math.cos(angle), reach * Math.sin(angle));
    }
    context.closePath();
    context.fill();
  }
  context.restore();
}
