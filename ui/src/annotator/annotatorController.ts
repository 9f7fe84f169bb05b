// What the Annotator does beyond drawing its controls: it loads and decodes images into the
// session, keeps the scene in step with the session, forwards the pointer to the active tool, and
// runs the operations that make a new base image and the save.
import { api } from "../bridge/api";
import { isDesktopShell, writeClipboardImage } from "../bridge/shell";
import { errorText } from "../page/pageUtils";
import type { Annotation, Point, StampKind } from "./model/annotation";
import * as session from "./model/session";
import { croppedImage, cutOutImage, encodePng, framedImage } from "./render/baseImage";
import { AnnotatorScene } from "./render/scene";
import type { Surface } from "./render/surface";
import type { AnnotatorTool, ToolRequest } from "./tools/tool";

/** What the Annotator asks of the back end and the shell. */
export interface AnnotatorBridge {
  isDesktopShell(): boolean;
  readImageData(path: string): Promise<string>;
  saveImageData(source: string, dataUrl: string, suffix: string): Promise<string>;
  writeClipboardImage(path: string): Promise<void>;
}

export const shellAnnotatorBridge: AnnotatorBridge = {
  isDesktopShell,
  readImageData: api.readImageData,
  saveImageData: api.saveImageData,
  writeClipboardImage,
};

/** Shown outside the shell in place of a real file. */
export const SAMPLE_PICTURE = "/demo-preview.svg";
export const ANNOTATED_SUFFIX = " (annotated)";

export type Session = session.AnnotatorSession<HTMLImageElement>;

interface Drag {
  start: Point;
  tool: AnnotatorTool;
  pointerId: number;
}

async function decodeImage(src: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.src = src;
  await image.decode();
  return image;
}

/** The pointer's place in image pixels, however the canvas is scaled on screen. */
export function canvasPoint(event: { currentTarget: HTMLCanvasElement; clientX: number; clientY: number }): Point {
  const canvas = event.currentTarget;
  const box = canvas.getBoundingClientRect();
  return { x: ((event.clientX - box.left) / box.width) * canvas.width, y: ((event.clientY - box.top) / box.height) * canvas.height };
}

export class AnnotatorController {
  readonly store = session.createSessionStore<HTMLImageElement>();
  private scene: AnnotatorScene | null = null;
  private overlay: HTMLCanvasElement | null = null;
  /** The session the scene shows. */
  private shown: Session = this.store.get();
  private drag: Drag | null = null;
  private live: Annotation | null = null;
  private frame: number | null = null;

  /** The scene follows the session from now until the function returned is called. */
  attach(visible: HTMLCanvasElement, overlay: HTMLCanvasElement): () => void {
    this.scene = new AnnotatorScene(visible, overlay);
    this.overlay = overlay;
    this.shown = session.emptySession();
    this.showSession();
    const unsubscribe = this.store.subscribe(() => this.showSession());
    return () => {
      unsubscribe();
      this.endDrag();
    };
  }

  load(path: string, bridge: AnnotatorBridge): void {
    this.store.update(session.startLoad);
    const load = this.store.get().load;
    let source: Promise<string>;
    try {
      source = bridge.isDesktopShell() ? bridge.readImageData(path) : Promise.resolve(SAMPLE_PICTURE);
    } catch (failure) {
      source = Promise.reject(failure);
    }
    source.then(
      (src) => this.adopt(load, src, []),
      (failure) => this.loadFailed(load, errorText(failure)),
    );
  }

  applyCrop(): void {
    this.replaceBase((flat) => {
      const rect = session.cropToApply(this.store.get(), flat.width, flat.height);
      return rect && croppedImage(flat, rect);
    });
  }

  addBackground(): void {
    this.replaceBase(framedImage);
  }

  cutOut(): void {
    this.replaceBase(cutOutImage);
  }

  undo(): void {
    const { session: next, restore } = session.undoLast(this.store.get());
    this.store.update(() => next);
    if (restore) this.adopt(next.load, restore.src, restore.annotations);
  }

  async save(copyAfter: boolean, path: string, bridge: AnnotatorBridge, onSaved?: (savedPath: string) => void): Promise<void> {
    if (this.store.get().saving) return;
    this.store.update((s) => session.beginSave(s, copyAfter));
    let failure: string | null = null;
    try {
      const flat = this.scene?.flattened();
      if (!flat) return;
      const saved = await bridge.saveImageData(path, await encodePng(flat), ANNOTATED_SUFFIX);
      onSaved?.(saved);
      if (copyAfter) await bridge.writeClipboardImage(saved);
    } catch (error) {
      failure = errorText(error);
    } finally {
      this.store.update((s) => session.endSave(s, failure));
    }
  }

  press(tool: AnnotatorTool, stamp: StampKind, point: Point, pointerId: number): void {
    const request = tool.press({ point, marks: this.store.get().marks, stamp });
    if (request.type === "beginDrag") {
      this.endDrag();
      this.drag = { start: point, tool, pointerId };
      this.live = request.live;
      this.overlay?.setPointerCapture(pointerId);
      this.scene?.setLive(request.live);
      return;
    }
    this.carryOut(request);
  }

  move(point: Point, pointerId: number): void {
    if (this.drag?.pointerId === pointerId) this.carryOut(this.drag.tool.move(this.drag.start, point));
  }

  release(point: Point, pointerId: number): void {
    const drag = this.drag;
    if (drag?.pointerId !== pointerId) return;
    const request = drag.tool.release(drag.start, point);
    this.endDrag();
    this.carryOut(request);
  }

  /** A drag that the system cancels keeps nothing. */
  cancel(pointerId: number): void {
    if (this.drag?.pointerId === pointerId) this.endDrag();
  }

  /** The one road by which an image becomes the base: decoded, under the load it began in. */
  private adopt(load: number, src: string, marks: readonly Annotation[], size?: Surface): void {
    decodeImage(src).then(
      (image) => {
        const base = { image, src, width: size?.width ?? image.naturalWidth, height: size?.height ?? image.naturalHeight };
        this.store.update((s) => session.adoptBase(s, load, base, marks));
      },
      () => this.loadFailed(load, "pinLoadFailed"),
    );
  }

  private loadFailed(load: number, error: string): void {
    this.store.update((s) => session.loadFailed(s, load, error));
  }

  /** The new image from the flattened one replaces the base; the marks are in its pixels now. */
  private replaceBase(make: (flat: Surface) => Surface | null): void {
    const flat = this.scene?.flattened();
    const next = flat && make(flat);
    if (!next) return;
    this.store.update(session.pushSnapshot);
    const load = this.store.get().load;
    encodePng(next).then(
      (dataUrl) => this.adopt(load, dataUrl, [], next),
      () => this.loadFailed(load, "pinLoadFailed"),
    );
  }

  private carryOut(request: ToolRequest): void {
    switch (request.type) {
      case "commit":
        this.store.update((s) => session.commitMark(s, request.mark));
        break;
      case "setPendingCrop":
        this.store.update((s) => session.setPendingCrop(s, request.crop));
        break;
      case "openTextEntry":
        this.store.update((s) => session.openTextEntry(s, request.anchor));
        break;
      case "updateLive":
        this.live = request.live;
        // One overlay drawing per frame, however many moves arrive in it.
        this.frame ??= requestAnimationFrame(() => {
          this.frame = null;
          this.scene?.setLive(this.live);
        });
        break;
      case "beginDrag":
      case "none":
        break;
    }
  }

  private endDrag(): void {
    const drag = this.drag;
    this.drag = null;
    this.live = null;
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
    this.scene?.setLive(null);
    if (drag && this.overlay?.hasPointerCapture(drag.pointerId)) this.overlay.releasePointerCapture(drag.pointerId);
  }

  /** A new base is drawn with its marks; otherwise only what changed is handed to the scene. */
  private showSession(): void {
    const next = this.store.get();
    const before = this.shown;
    this.shown = next;
    if (next.base !== before.base) {
      this.endDrag();
      if (next.base) this.scene?.setBase(next.base.image, next.base.width, next.base.height, next.marks, null);
    }
    this.scene?.setMarks(next.marks);
    this.scene?.setPendingCrop(next.pendingCrop);
  }
}
