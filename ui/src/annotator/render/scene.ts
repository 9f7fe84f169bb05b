// The annotator's layers, so that a large image stays responsive:
// - the flattened layer holds the base image with the committed marks burnt in; a new mark is
//   drawn onto it alone, and only undo (or a new base image) draws it again from the start;
// - the visible canvas shows the flattened layer and the pending crop, repainted only when one
//   of them changes;
// - the overlay, above the visible canvas, holds the mark being dragged; each pointer move
//   clears and draws only the region that the mark covered and covers.
// The pixels seen are those of paintAnnotatorCanvas over the same state, but for a blur being
// dragged, which shows a cheaper preview of the same blur until it is kept.
import { boxOf, type Annotation } from "../model/annotation";
import { arrowHeadLength, strokeWidth } from "../model/sizes";
import { drawAnnotation, drawBlurPreview } from "./drawAnnotation";
import { drawFlattened, paintAnnotatorCanvas } from "./paint";
import { context2d, createSurface, type Surface } from "./surface";

interface Region {
  left: number;
  top: number;
  width: number;
  height: number;
}

export class AnnotatorScene {
  private readonly flat: Surface = createSurface(1, 1);
  private base: CanvasImageSource | null = null;
  private drawn: readonly Annotation[] = [];
  private pendingCrop: Annotation | null = null;
  private liveRegion: Region | null = null;

  constructor(
    private readonly visible: HTMLCanvasElement,
    private readonly overlay: HTMLCanvasElement,
  ) {}

  get width(): number {
    return this.flat.width;
  }

  get height(): number {
    return this.flat.height;
  }

  /** A new base image: every canvas takes its size and the marks given. */
  setBase(image: CanvasImageSource, width: number, height: number, marks: readonly Annotation[], pendingCrop: Annotation | null): void {
    this.base = image;
    for (const canvas of [this.flat, this.visible, this.overlay]) {
      canvas.width = width;
      canvas.height = height;
    }
    this.liveRegion = null;
    this.pendingCrop = pendingCrop;
    this.redrawFlat(marks);
    this.paintVisible();
  }

  setMarks(marks: readonly Annotation[]): void {
    if (marks === this.drawn || !this.base) return;
    const context = context2d(this.flat);
    const appended = marks.length >= this.drawn.length && this.drawn.every((mark, i) => marks[i] === mark);
    if (appended && context) {
      for (const mark of marks.slice(this.drawn.length)) drawAnnotation(context, mark, this.flat.width);
      this.drawn = marks;
    } else {
      this.redrawFlat(marks);
    }
    this.paintVisible();
  }

  setPendingCrop(crop: Annotation | null): void {
    if (crop === this.pendingCrop) return;
    this.pendingCrop = crop;
    this.paintVisible();
  }

  /** The mark being dragged, or null when the drag has ended. */
  setLive(mark: Annotation | null): void {
    const context = context2d(this.overlay);
    if (!context) return;
    const next = mark ? this.regionOf(mark) : null;
    const stale = this.liveRegion;
    if (stale) context.clearRect(stale.left, stale.top, stale.width, stale.height);
    // Blur and pixelate being dragged read the image as it shows beneath the overlay.
    if (mark?.kind === "blur") drawBlurPreview(context, mark, this.visible);
    else if (mark) drawAnnotation(context, mark, this.overlay.width, this.visible);
    this.liveRegion = next;
  }

  /** The base image with the committed marks: the canvas that is saved, cropped, framed or cut out. */
  flattened(): Surface | null {
    return this.base ? this.flat : null;
  }

  private redrawFlat(marks: readonly Annotation[]): void {
    const context = context2d(this.flat);
    this.drawn = marks;
    if (!context || !this.base) return;
    context.clearRect(0, 0, this.flat.width, this.flat.height);
    drawFlattened(context, this.base, marks, this.flat.width);
  }

  private paintVisible(): void {
    paintAnnotatorCanvas(this.visible, this.flattened(), [], this.pendingCrop, null);
  }

  /** Where a mark can leave pixels: its box grown by the widest stroke or arrow head. */
  private regionOf(mark: Annotation): Region {
    const { left, top, width, height } = boxOf(mark);
    const W = this.overlay.width;
    const pad = Math.ceil(arrowHeadLength(W) + strokeWidth(W)) + 2;
    const x = Math.max(0, Math.floor(left - pad));
    const y = Math.max(0, Math.floor(top - pad));
    return {
      left: x,
      top: y,
      width: Math.min(this.overlay.width, Math.ceil(left + width + pad)) - x,
      height: Math.min(this.overlay.height, Math.ceil(top + height + pad)) - y,
    };
  }
}
