import { AlertCircle } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type PointerEvent as ReactPointerEvent } from "react";
import { useI18n } from "../i18n/useI18n";
import { Toast } from "../kit";
import { AnnotatorController, canvasPoint, shellAnnotatorBridge, type AnnotatorBridge } from "./annotatorController";
import { AnnotatorTextEntry } from "./AnnotatorTextEntry";
import { AnnotatorToolbar } from "./AnnotatorToolbar";
import type { StampKind } from "./model/annotation";
import * as session from "./model/session";
import type { AnnotationTool } from "./tools/tool";
import { toolById } from "./tools/toolTable";
import "./annotator.css";

export interface AnnotatorProps {
  /** The image file to mark up; the file itself is never changed. */
  path: string;
  /** Called with the path of each saved copy. */
  onSaved?: (savedPath: string) => void;
  bridge?: AnnotatorBridge;
}

/** At most the image's own size, 100 % wide and 100vh − 190 px high, with its aspect ratio kept. */
function stageSize(width: number, height: number) {
  return { width: `min(100%, ${width}px, calc((100vh - 190px) * ${width / height}))`, aspectRatio: `${width} / ${height}` };
}

export function Annotator({ path, onSaved, bridge = shellAnnotatorBridge }: AnnotatorProps) {
  const { t } = useI18n();
  // The tool and the stamp kind stay as chosen from one image to the next.
  const [tool, setTool] = useState<AnnotationTool>("rectangle");
  const [stamp, setStamp] = useState<StampKind>("check");
  const [controller] = useState(() => new AnnotatorController());
  const { store } = controller;
  const current = useSyncExternalStore(store.subscribe, store.get);
  const { base, textEntry, error } = current;
  const visibleRef = useRef<HTMLCanvasElement>(null);
  const overlayRef = useRef<HTMLCanvasElement>(null);

  useLayoutEffect(() => controller.attach(visibleRef.current!, overlayRef.current!), [controller]);
  useEffect(() => controller.load(path, bridge), [controller, path, bridge]);

  const onPointerDown = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    if (!store.get().base || event.button !== 0) return;
    // Keeps the focus where it is (the text entry) and stops a text selection from starting.
    event.preventDefault();
    controller.press(toolById[tool], stamp, canvasPoint(event), event.pointerId);
  };

  return (
    <div className="annotator-shell">
      <AnnotatorToolbar
        tool={tool}
        stamp={stamp}
        cropPending={current.pendingCrop !== null}
        canUndo={session.canUndo(current)}
        saving={current.saving}
        onTool={setTool}
        onStamp={setStamp}
        onApplyCrop={() => controller.applyCrop()}
        onAddBackground={() => controller.addBackground()}
        onCutout={() => controller.cutOut()}
        onUndo={() => controller.undo()}
        onSave={() => void controller.save(false, path, bridge, onSaved)}
        onCopy={() => void controller.save(true, path, bridge, onSaved)}
      />
      <div className="annotator-canvas-wrap">
        <div className="annotator-stage" hidden={!base} style={base ? stageSize(base.width, base.height) : undefined}>
          <canvas ref={visibleRef} className="annotator-canvas" />
          <canvas
            ref={overlayRef}
            className="annotator-overlay"
            onPointerDown={onPointerDown}
            onPointerMove={(event) => controller.move(canvasPoint(event), event.pointerId)}
            onPointerUp={(event) => controller.release(canvasPoint(event), event.pointerId)}
            onPointerCancel={(event) => controller.cancel(event.pointerId)}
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
          onChange={(text) => store.update((s) => session.editText(s, text))}
          onConfirm={() => store.update(session.confirmText)}
          onCancel={() => store.update(session.closeTextEntry)}
        />
      )}
    </div>
  );
}
