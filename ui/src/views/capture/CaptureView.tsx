import { LoaderCircle, Scan } from "lucide-react";
import { useEffect, useRef, useState, useSyncExternalStore, type PointerEvent, type RefObject } from "react";
import { api } from "../../bridge/api";
import { announceDrawn, isDesktopShell, listen, toAssetUrl } from "../../bridge/shell";
import { translate } from "../../i18n/language";
import { useI18n } from "../../i18n/useI18n";
import { Kbd, Surface } from "../../kit";
import { classNames } from "../../page/classNames";
import { windowTimers } from "../../page/observable";
import { selectionChipText, toolbarPosition } from "./captureModel";
import { CaptureSelection } from "./CaptureSelection";
import { createCaptureStore, selectionOf, type CaptureStore } from "./captureStore";
import { CaptureToolbar } from "./CaptureToolbar";
import "./capture.css";

type ShellKeys = { __KELTO_KEY__?: (key: string, buttonsBefore: number) => void };

function stageSizeOf(stage: HTMLDivElement | null) {
  const box = stage?.getBoundingClientRect();
  return { width: box?.width || window.innerWidth, height: box?.height || window.innerHeight };
}

/**
 * The overlay's store for the life of the view, with the keys and the mouse buttons of the whole
 * window forwarded to it from the first render on (the shell's keys come with a button count).
 */
function useCaptureStore(stage: RefObject<HTMLDivElement | null>): CaptureStore {
  const [store] = useState(() =>
    createCaptureStore({
      inShell: isDesktopShell(),
      api,
      listen,
      timers: windowTimers,
      t: translate,
      stageSize: () => stageSizeOf(stage.current),
    }),
  );
  useEffect(() => {
    const stop = store.start();
    const key = (event: KeyboardEvent) => store.key(event.key);
    const button = (event: MouseEvent) => store.button(event.button);
    const shell = window as ShellKeys;
    shell.__KELTO_KEY__ = (name, buttonsBefore) => store.key(name, buttonsBefore);
    window.addEventListener("keydown", key);
    window.addEventListener("mousedown", button, true);
    window.addEventListener("mouseup", button, true);
    return () => {
      delete shell.__KELTO_KEY__;
      window.removeEventListener("keydown", key);
      window.removeEventListener("mousedown", button, true);
      window.removeEventListener("mouseup", button, true);
      stop();
    };
  }, [store]);
  return store;
}

/** The overlay over the frozen monitor image: the user drags out an area and confirms it. */
export function CaptureView() {
  const { t } = useI18n();
  const stageRef = useRef<HTMLDivElement>(null);
  const store = useCaptureStore(stageRef);
  const state = useSyncExternalStore(store.subscribe, store.get);
  const { session, dragging, busy, status } = state;

  if (!session) return <div className="capture-loading" />;

  const size = stageSizeOf(stageRef.current);
  const selection = selectionOf(state, size.width, size.height);
  const recording = session.mode === "recording";
  const screen = isDesktopShell() ? toAssetUrl(session.source.path) : session.source.path;
  const place = selection ? toolbarPosition(selection, state.toolbarWidth, window.innerWidth, window.innerHeight) : null;

  const pointAt = (event: PointerEvent<HTMLDivElement>) => ({ x: event.clientX, y: event.clientY });
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (store.press(event.button, pointAt(event))) event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    if (!store.get().dragging) return;
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
    store.release(pointAt(event));
  };

  return (
    <div
      ref={stageRef}
      className={classNames("capture-stage", dragging && "is-dragging")}
      onPointerDown={onPointerDown}
      onPointerMove={(event) => store.move(pointAt(event))}
      onPointerUp={onPointerUp}
      onPointerCancel={() => store.release(null)}
    >
      {!state.screenFailed && (
        <img
          className="capture-screen"
          src={screen}
          alt=""
          draggable={false}
          onDragStart={(e) => e.preventDefault()}
          onLoad={(e) => announceDrawn(e.currentTarget)}
          onError={(e) => {
            announceDrawn(e.currentTarget);
            store.screenFailed();
          }}
        />
      )}
      <div className="capture-dim" />
      {selection && (
        <CaptureSelection
          selection={selection}
          chip={selectionChipText(selection, recording, session.source.width, session.source.height)}
        />
      )}
      {selection && place && (
        <CaptureToolbar
          recording={recording}
          capabilities={state.capabilities}
          audioOn={state.audioOn}
          frameRate={state.frameRate}
          place={place}
          t={t}
          onMeasured={store.toolbarMeasured}
          onToggleAudio={store.toggleAudio}
          onStepFrameRate={store.stepFrameRate}
          onConfirm={store.confirm}
          onCancel={store.cancel}
        />
      )}
      {!selection && (
        <Surface variant="dark" radius="lg" className="capture-start-hint" onPointerDown={(e) => e.stopPropagation()}>
          <span className="capture-icon">
            <Scan size={22} />
          </span>
          <strong>{t("dragSelect")}</strong>
          <Kbd tone="dark">ESC</Kbd>
        </Surface>
      )}
      {busy && (
        <Surface variant="dark" radius="md" className="capture-processing" role="status" aria-live="polite">
          <LoaderCircle size={20} className="capture-spin" />
          {status ?? t("processing")}
        </Surface>
      )}
      {!busy && status && (
        <Surface variant="dark" radius="md" className="capture-status" role="status" aria-live="polite">
          {status}
        </Surface>
      )}
    </div>
  );
}
