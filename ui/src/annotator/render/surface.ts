// The canvases the renderer draws on: the page's own, or scratch ones it makes itself.

export type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
export type Surface = HTMLCanvasElement | OffscreenCanvas;

/** A scratch canvas; a document canvas where there is a document, since only it encodes to a data URL. */
export function createSurface(width: number, height: number): Surface {
  if (typeof document !== "undefined") {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    return canvas;
  }
  return new OffscreenCanvas(width, height);
}

export function context2d(surface: Surface): Context2D | null {
  return surface.getContext("2d") as Context2D | null;
}
