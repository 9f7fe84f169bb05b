import { AlertCircle } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { api } from "../bridge/api";
import { isDesktopShell, writeClipboardImage } from "../bridge/shell";
import { useI18n } from "../i18n/useI18n";
import { Toast } from "../kit";
import { errorText } from "../page/pageUtils";
import { createTextAnnotation, type Annotation, type AnnotationTool, type DragAnnotation, type Point, type StampKind } from "./model/annotation";
import { cropRect } from "./model/operations";
import { canUndo, undoStep, type UndoSnapshot } from "./model/undo";
import { croppedImage, cutOutImage, encodePng, framedImage } from "./render/baseImage";
import { AnnotatorScene } from "./render/scene";
import type { Surface } from "./render/surface";
import { AnnotatorTextEntry } from "./AnnotatorTextEntry";
import { AnnotatorToolbar } from "./AnnotatorToolbar";
import type { AnnotatorTool, ToolRequest } from "./tools/tool";
import { toolById } from "./tools/toolTable";
import "./annotator.css";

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

export interface AnnotatorProps {
  /** The image file to mark up; the file itself is never changed. */
  path: string;
  /** Called with the path of each saved copy. */
  onSaved?: (savedPath: string) => void;
  bridge?: AnnotatorBridge;
}

interface BaseImage {
  image: HTMLImageElement;
  /** The image's source, kept for undo. */
  src: string;
  width: number;
  height: number;
}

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

/** At most the image's own size, 100 % wide and 100vh − 190 px high, with its aspect ratio kept. */
function stageSize(width: number, height: number) {
  return { width: `min(100%, ${width}px, calc((100vh - 190px) * ${width / height}))`, aspectRatio: `${width} / ${height}` };
}

export function Annotator({ path, onSaved, bridge = shellAnnotatorBridge }: AnnotatorProps) {
  const { t } = useI18n();
  const [tool, setTool] = useState<AnnotationTool>("rectangle");
  const [stamp, setStamp] = useState<StampKind>("check");
  const [base, setBase] = useState<BaseImage | null>(null);
  const [marks, setMarksState] = useState<readonly Annotation[]>([]);
  const [pendingCrop, setPendingCrop] = useState<DragAnnotation | null>(null);
  const [undoStack, setUndoStack] = useState<readonly UndoSnapshot[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState<{ copying: boolean } | null>(null);
  const [textEntry, setTextEntry] = useState<{ anchor: Point; text: string } | null>(null);

  const visibleRef = useRef<HTMLCanvasElement>(null);
  const overlayRef = useRef<HTMLCanvasElement>(null);
  const sceneRef = useRef<AnnotatorScene | null>(null);
  // Kept beside the state so that events between two renders see the latest values.
  const marksRef = useRef<readonly Annotation[]>([]);
  const baseRef = useRef<BaseImage | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const liveRef = useRef<Annotation | null>(null);
  const frameRef = useRef<number | null>(null);
  const savingRef = useRef(false);
  // Each image load (and base replacement) takes a number; results of an older one are dropped.
  const loadRef = useRef(0);

  const changeMarks = useCallback((next: readonly Annotation[]) => {
    marksRef.current = next;
    setMarksState(next);
  }, []);

  const endDrag = useCallback(() => {
    const drag = dragRef.current;
    dragRef.current = null;
    liveRef.current = null;
    if (frameRef.current !== null) cancelAnimationFrame(frameRef.current);
    frameRef.current = null;
    sceneRef.current?.setLive(null);
    const overlay = overlayRef.current;
    if (drag && overlay?.hasPointerCapture(drag.pointerId)) overlay.releasePointerCapture(drag.pointerId);
  }, []);

  /** Makes a decoded image the base; the marks given (none unless undo brings some back) lie on it. */
  const adoptBase = useCallback(
    (next: BaseImage, nextMarks: readonly Annotation[]) => {
      endDrag();
      baseRef.current = next;
      setBase(next);
      changeMarks(nextMarks);
      setPendingCrop(null);
    },
    [changeMarks, endDrag],
  );

  useLayoutEffect(() => {
    sceneRef.current = new AnnotatorScene(visibleRef.current!, overlayRef.current!);
  }, []);

  // The base first: a new base is drawn with its marks, which the next effect then finds drawn.
  useLayoutEffect(() => {
    // A new base comes without a pending crop (adoptBase clears it).
    if (base) sceneRef.current?.setBase(base.image, base.width, base.height, marksRef.current, null);
  }, [base]);

  useLayoutEffect(() => {
    sceneRef.current?.setMarks(marks);
  }, [marks]);

  useLayoutEffect(() => {
    sceneRef.current?.setPendingCrop(pendingCrop);
  }, [pendingCrop]);

  // Loading, whenever the path changes; the tool and the stamp kind stay as chosen.
  useEffect(() => {
    const load = ++loadRef.current;
    endDrag();
    baseRef.current = null;
    setBase(null);
    changeMarks([]);
    setPendingCrop(null);
    setTextEntry(null);
    setUndoStack([]);
    setError(null);
    let source: Promise<string>;
    try {
      source = bridge.isDesktopShell() ? bridge.readImageData(path) : Promise.resolve(SAMPLE_PICTURE);
    } catch (failure) {
      source = Promise.reject(failure);
    }
    source.then(
      (src) =>
        decodeImage(src).then(
          (image) => {
            if (load !== loadRef.current) return;
            adoptBase({ image, src, width: image.naturalWidth, height: image.naturalHeight }, []);
          },
          () => {
            if (load === loadRef.current) setError("pinLoadFailed");
          },
        ),
      (failure) => {
        if (load === loadRef.current) setError(errorText(failure));
      },
    );
  }, [path, bridge, adoptBase, changeMarks, endDrag]);

  useEffect(() => endDrag, [endDrag]);

  const pushUndoSnapshot = () => {
    const current = baseRef.current;
    if (!current?.src) return;
    const snapshot = { src: current.src, annotations: marksRef.current };
    setUndoStack((stack) => [...stack, snapshot]);
  };

  /** The new image replaces the base; the marks are in its pixels now. */
  const replaceBaseImage = (surface: Surface) => {
    const load = loadRef.current;
    encodePng(surface)
      .then(async (dataUrl) => ({ dataUrl, image: await decodeImage(dataUrl) }))
      .then(
        ({ dataUrl, image }) => {
          if (load !== loadRef.current) return;
          adoptBase({ image, src: dataUrl, width: surface.width, height: surface.height }, []);
        },
        () => {
          if (load === loadRef.current) setError("pinLoadFailed");
        },
      );
  };

  const flattened = (): Surface | null => sceneRef.current?.flattened() ?? null;

  const cropToSelection = () => {
    const flat = flattened();
    if (!flat || !pendingCrop) return;
    const rect = cropRect(pendingCrop, flat.width, flat.height);
    if (!rect) return;
    const cropped = croppedImage(flat, rect);
    if (!cropped) return;
    pushUndoSnapshot();
    replaceBaseImage(cropped);
  };

  const addGradientBackground = () => {
    const flat = flattened();
    const framed = flat && framedImage(flat);
    if (!framed) return;
    pushUndoSnapshot();
    replaceBaseImage(framed);
  };

  const cutOutBackground = () => {
    const flat = flattened();
    const cut = flat && cutOutImage(flat);
    if (!cut) return;
    pushUndoSnapshot();
    replaceBaseImage(cut);
  };

  const undoLast = () => {
    const step = undoStep(marksRef.current, undoStack);
    if (step.kind === "dropMark") {
      changeMarks(step.marks);
    } else if (step.kind === "restore") {
      setUndoStack(step.stack);
      const load = loadRef.current;
      decodeImage(step.snapshot.src).then(
        (image) => {
          if (load !== loadRef.current) return;
          adoptBase({ image, src: step.snapshot.src, width: image.naturalWidth, height: image.naturalHeight }, step.snapshot.annotations);
        },
        () => {
          if (load === loadRef.current) setError("pinLoadFailed");
        },
      );
    }
  };

  const saveAnnotated = async (copyAfter: boolean) => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving({ copying: copyAfter });
    setError(null);
    try {
      const flat = flattened();
      if (!flat) return;
      const saved = await bridge.saveImageData(path, await encodePng(flat), ANNOTATED_SUFFIX);
      onSaved?.(saved);
      if (copyAfter) await bridge.writeClipboardImage(saved);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      savingRef.current = false;
      setSaving(null);
    }
  };

  const canvasPoint = (event: ReactPointerEvent<HTMLCanvasElement>): Point => {
    const canvas = event.currentTarget;
    const box = canvas.getBoundingClientRect();
    return {
      x: ((event.clientX - box.left) / box.width) * canvas.width,
      y: ((event.clientY - box.top) / box.height) * canvas.height,
    };
  };

  const carryOut = (request: ToolRequest) => {
    switch (request.type) {
      case "commit":
        changeMarks([...marksRef.current, request.mark]);
        break;
      case "setPendingCrop":
        setPendingCrop(request.crop);
        break;
      case "openTextEntry":
        setTextEntry({ anchor: request.anchor, text: "" });
        break;
      case "updateLive":
        liveRef.current = request.live;
        // One overlay drawing per frame, however many moves arrive in it.
        frameRef.current ??= requestAnimationFrame(() => {
          frameRef.current = null;
          sceneRef.current?.setLive(liveRef.current);
        });
        break;
      case "beginDrag":
      case "none":
        break;
    }
  };

  const onPointerDown = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    if (!baseRef.current || event.button !== 0) return;
    // Keeps the focus where it is (the text entry) and stops a text selection from starting.
    event.preventDefault();
    const point = canvasPoint(event);
    const active = toolById[tool];
    const request = active.press({ point, marks: marksRef.current, stamp });
    if (request.type === "beginDrag") {
      endDrag();
      dragRef.current = { start: point, tool: active, pointerId: event.pointerId };
      liveRef.current = request.live;
      event.currentTarget.setPointerCapture(event.pointerId);
      sceneRef.current?.setLive(request.live);
      return;
    }
    carryOut(request);
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    const drag = dragRef.current;
    if (!drag || event.pointerId !== drag.pointerId) return;
    carryOut(drag.tool.move(drag.start, canvasPoint(event)));
  };

  const onPointerUp = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    const drag = dragRef.current;
    if (!drag || event.pointerId !== drag.pointerId) return;
    const request = drag.tool.release(drag.start, canvasPoint(event));
    endDrag();
    carryOut(request);
  };

  // A drag that the system cancels keeps nothing.
  const onPointerCancel = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    if (dragRef.current?.pointerId === event.pointerId) endDrag();
  };

  const confirmText = () => {
    if (!textEntry) return;
    // A blank text keeps the entry open.
    const mark = createTextAnnotation(textEntry.anchor, textEntry.text);
    if (!mark) return;
    changeMarks([...marksRef.current, mark]);
    setTextEntry(null);
  };

  return (
    <div className="annotator-shell">
      <AnnotatorToolbar
        tool={tool}
        stamp={stamp}
        cropPending={pendingCrop !== null}
        canUndo={canUndo(marks, undoStack)}
        saving={saving}
        onTool={setTool}
        onStamp={setStamp}
        onApplyCrop={cropToSelection}
        onAddBackground={addGradientBackground}
        onCutout={cutOutBackground}
        onUndo={undoLast}
        onSave={() => void saveAnnotated(false)}
        onCopy={() => void saveAnnotated(true)}
      />
      <div className="annotator-canvas-wrap">
        <div
          className="annotator-stage"
          hidden={!base}
          style={base ? stageSize(base.width, base.height) : undefined}
        >
          <canvas ref={visibleRef} className="annotator-canvas" />
          <canvas
            ref={overlayRef}
            className="annotator-overlay"
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={onPointerUp}
            onPointerCancel={onPointerCancel}
          />
        </div>
      </div>
      {error !== null && (
        <Toast tone="error" size="sm" role="alert" className="annotator-error">
          <AlertCircle size={15} aria-hidden="true" />
          {t(error)}
        </Toast>
      )}
      {textEntry && (
        <AnnotatorTextEntry
          anchor={textEntry.anchor}
          text={textEntry.text}
          onChange={(text) => setTextEntry({ ...textEntry, text })}
          onConfirm={confirmText}
          onCancel={() => setTextEntry(null)}
        />
      )}
    </div>
  );
}
