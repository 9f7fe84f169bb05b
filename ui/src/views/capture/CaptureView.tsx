import { Check, Gauge, LoaderCircle, Mic, MicOff, Scan, Square, X } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from "react";
import { api } from "../../bridge/api";
import { isDesktopShell, listen, toAssetUrl } from "../../bridge/shell";
import type { CaptureSession, RecordingCapabilities } from "../../bridge/types";
import { toastDurations } from "../../i18n/lookupText";
import { useI18n } from "../../i18n/useI18n";
import { Button, IconButton, Kbd, Surface, Toolbar } from "../../kit";
import { classNames } from "../../page/classNames";
import { errorText } from "../../page/pageUtils";
import {
  DEFAULT_CAPABILITIES,
  isConfirmable,
  nextFrameRate,
  recordedSize,
  recordingOptions,
  selectionBetween,
  sizeChipText,
  toolbarPosition,
  type Point,
} from "./captureModel";
import "./capture.css";

// What the pointer and the confirm have done, as the events arrive. The keys read it, not the
// last render: a key can come in before React has rendered the pointer's latest move. WebKit may
// even hand the page a key before pointer events that came first (each kind has its own queue),
// so in the shell Enter and Escape come through `__KELTO_KEY__` with the number of primary-button
// events before them, and an Enter waits for those, and during a press for its release.
interface Gesture {
  start: Point | null;
  current: Point | null;
  dragging: boolean;
  busy: boolean;
  // Primary-button presses and releases the page has had; an Enter waits until it has `confirmAt`.
  buttons: number;
  confirmAt: number | null;
}

type ShellKeys = { __KELTO_KEY__?: (key: string, buttonsBefore: number) => void };

const SAMPLE_SESSION: CaptureSession = {
  mode: "screenshot",
  source: { path: "/demo-preview.svg", width: 1200, height: 800, monitorX: 0, monitorY: 0, scaleFactor: 1 },
};

/** The overlay over the frozen monitor image: the user drags out an area and confirms it. */
export function CaptureView() {
  const { t } = useI18n();
  const inShell = isDesktopShell();
  const [session, setSession] = useState<CaptureSession | null>(inShell ? null : SAMPLE_SESSION);
  const [start, setStart] = useState<Point | null>(null);
  const [current, setCurrent] = useState<Point | null>(null);
  const [dragging, setDragging] = useState(false);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const [capabilities, setCapabilities] = useState<RecordingCapabilities>(DEFAULT_CAPABILITIES);
  const [audioOn, setAudioOn] = useState(false);
  const [frameRate, setFrameRate] = useState(30);
  const [toolbarWidth, setToolbarWidth] = useState(260);
  const [screenFailed, setScreenFailed] = useState(false);
  const stageRef = useRef<HTMLDivElement>(null);
  const toolbarRef = useRef<HTMLDivElement>(null);
  const statusTimer = useRef<number | undefined>(undefined);
  const gesture = useRef<Gesture>({
    start: null,
    current: null,
    dragging: false,
    busy: false,
    buttons: 0,
    confirmAt: null,
  });

  const showStatus = useCallback((text: string | null, clearAfter?: number) => {
    window.clearTimeout(statusTimer.current);
    setStatus(text);
    if (clearAfter !== undefined) statusTimer.current = window.setTimeout(() => setStatus(null), clearAfter);
  }, []);

  const beginSession = useCallback((next: CaptureSession) => {
    window.clearTimeout(statusTimer.current);
    Object.assign(gesture.current, { start: null, current: null, dragging: false, busy: false, confirmAt: null });
    setSession(next);
    setScreenFailed(false);
    setStart(null);
    setCurrent(null);
    setDragging(false);
    setBusy(false);
    setAudioOn(false);
    setStatus(null);
  }, []);

  useEffect(() => {
    if (!inShell) return;
    let alive = true;
    let unlisten: (() => void) | undefined;
    api.getCaptureSession().then(
      (found) => {
        if (alive && found) beginSession(found);
      },
      () => undefined,
    );
    api.recordingCapabilities().then(
      (found) => {
        if (alive) setCapabilities(found);
      },
      () => undefined,
    );
    void listen<CaptureSession>("capture://ready", ({ payload }) => beginSession(payload)).then((release) => {
      if (alive) unlisten = release;
      else release();
    });
    return () => {
      alive = false;
      unlisten?.();
      window.clearTimeout(statusTimer.current);
    };
  }, [inShell, beginSession]);

  const stageSize = () => {
    const box = stageRef.current?.getBoundingClientRect();
    return { width: box?.width || window.innerWidth, height: box?.height || window.innerHeight };
  };
  const selectionOf = (from: Point | null, to: Point | null) =>
    from && to ? selectionBetween(from, to, stageSize().width, stageSize().height) : null;
  const selection = selectionOf(start, current);

  const setBusyNow = (on: boolean) => {
    gesture.current.busy = on;
    setBusy(on);
  };

  const confirm = () => {
    const now = gesture.current;
    if (now.busy || !session) return;
    const selection = selectionOf(now.start, now.current);
    if (!isConfirmable(selection)) {
      showStatus(t("dragSelect"), toastDurations.hint);
      return;
    }
    if (!inShell) {
      setBusyNow(true);
      showStatus(`${t("confirm")} ${sizeChipText(selection.width, selection.height)}`);
      window.setTimeout(() => {
        setBusyNow(false);
        setStatus(null);
      }, 1200);
      return;
    }
    setBusyNow(true);
    showStatus(t("processing"));
    const request =
      session.mode === "recording"
        ? api.startRecording(selection.normalized, recordingOptions(capabilities, audioOn, frameRate))
        : api.captureCrop(selection.normalized);
    // On success the back end hides this window; the view stays busy until the next session.
    request.catch((failure) => {
      setBusyNow(false);
      showStatus(t(errorText(failure)), toastDurations.error);
    });
  };

  const cancel = () => {
    if (gesture.current.busy) return;
    gesture.current.confirmAt = null;
    if (inShell) {
      api.cancelCapture().catch(() => undefined);
    } else {
      showStatus(t("cancel"));
    }
  };

  // A waiting Enter confirms once the page has had the button events before it and no press is on.
  const confirmWhenCaughtUp = () => {
    const now = gesture.current;
    if (now.confirmAt === null || now.buttons < now.confirmAt || now.dragging) return;
    now.confirmAt = null;
    confirm();
  };

  const onKey = (key: string, buttonsBefore = 0) => {
    if (key === "Escape") cancel();
    else if (key === "Enter") {
      const now = gesture.current;
      now.confirmAt = Math.max(buttonsBefore, now.dragging ? now.buttons + 1 : now.buttons);
      confirmWhenCaughtUp();
    }
  };
  const onButton = (event: MouseEvent) => {
    if (event.button !== 0) return;
    gesture.current.buttons += 1;
    confirmWhenCaughtUp();
  };
  // Heard from the first render on, through listeners that always call this render's handlers.
  const handlers = useRef({ onKey, onButton });
  handlers.current = { onKey, onButton };
  useEffect(() => {
    const key = (event: KeyboardEvent) => handlers.current.onKey(event.key);
    const button = (event: MouseEvent) => handlers.current.onButton(event);
    const shell = window as ShellKeys;
    shell.__KELTO_KEY__ = (name, buttonsBefore) => handlers.current.onKey(name, buttonsBefore);
    window.addEventListener("keydown", key);
    window.addEventListener("mousedown", button, true);
    window.addEventListener("mouseup", button, true);
    return () => {
      delete shell.__KELTO_KEY__;
      window.removeEventListener("keydown", key);
      window.removeEventListener("mousedown", button, true);
      window.removeEventListener("mouseup", button, true);
    };
  }, []);

  useLayoutEffect(() => {
    const width = toolbarRef.current?.getBoundingClientRect().width;
    if (width && Math.abs(width - toolbarWidth) > 0.5) setToolbarWidth(width);
  });

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (gesture.current.busy || event.button !== 0 || event.target !== event.currentTarget) return;
    const point = { x: event.clientX, y: event.clientY };
    Object.assign(gesture.current, { start: point, current: point, dragging: true });
    setStart(point);
    setCurrent(point);
    setDragging(true);
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!gesture.current.dragging) return;
    const point = { x: event.clientX, y: event.clientY };
    gesture.current.current = point;
    setCurrent(point);
  };
  const endDrag = (point: Point | null) => {
    if (!gesture.current.dragging) return;
    if (point) {
      gesture.current.current = point;
      setCurrent(point);
    }
    gesture.current.dragging = false;
    setDragging(false);
    confirmWhenCaughtUp();
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    if (!gesture.current.dragging) return;
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
    endDrag({ x: event.clientX, y: event.clientY });
  };

  if (!session) return <div className="capture-loading" />;

  const recording = session.mode === "recording";
  const screen = inShell ? toAssetUrl(session.source.path) : session.source.path;
  const place = selection ? toolbarPosition(selection, toolbarWidth, window.innerWidth, window.innerHeight) : null;
  const stopPress = (event: { stopPropagation: () => void }) => event.stopPropagation();
  // A recording shows the size it will record (pixels of the frozen image, made even), not the
  // selection's own.
  const recorded =
    selection && recording ? recordedSize(selection.normalized, session.source.width, session.source.height) : null;
  const chip = recorded
    ? sizeChipText(recorded.width, recorded.height)
    : selection
      ? sizeChipText(selection.width, selection.height)
      : "";

  return (
    <div
      ref={stageRef}
      className={classNames("capture-stage", dragging && "is-dragging")}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={() => endDrag(null)}
    >
      {!screenFailed && (
        <img
          className="capture-screen"
          src={screen}
          alt=""
          draggable={false}
          onDragStart={(e) => e.preventDefault()}
          onError={() => setScreenFailed(true)}
        />
      )}
      <div className="capture-dim" />
      {selection && (
        <div
          className="capture-selection"
          style={{ left: selection.left, top: selection.top, width: selection.width, height: selection.height }}
        >
          <span className="capture-corner capture-corner-tl" />
          <span className="capture-corner capture-corner-tr" />
          <span className="capture-corner capture-corner-bl" />
          <span className="capture-corner capture-corner-br" />
          <span className="capture-size-chip">{chip}</span>
        </div>
      )}
      {selection && place && (
        <Toolbar
          ref={toolbarRef}
          tone="dark"
          className="capture-toolbar"
          style={{ left: place.left, top: place.top }}
          onPointerDown={stopPress}
          onClick={stopPress}
        >
          {recording ? (
            <>
              {capabilities.audio && (
                <IconButton
                  variant="toolbar"
                  size="md"
                  label={t("audio")}
                  active={audioOn}
                  aria-pressed={audioOn}
                  onClick={() => setAudioOn((on) => !on)}
                >
                  {audioOn ? <Mic size={17} /> : <MicOff size={17} />}
                </IconButton>
              )}
              {capabilities.fps && (
                <Button
                  variant="toolbar"
                  size="md"
                  className="capture-fps"
                  title={t("frameRate")}
                  onClick={() => setFrameRate((rate) => nextFrameRate(rate))}
                >
                  <Gauge size={15} />
                  {frameRate}
                </Button>
              )}
              <Button variant="toolbar-danger" size="md" className="capture-confirm" onClick={confirm}>
                <Square size={14} fill="currentColor" />
                {t("startRecording")}
              </Button>
            </>
          ) : (
            <Button variant="toolbar-primary" size="md" className="capture-confirm" onClick={confirm}>
              <Check size={18} strokeWidth={2.4} />
              {t("confirm")}
            </Button>
          )}
          <IconButton variant="toolbar" size="md" label={t("cancel")} className="capture-cancel" onClick={cancel}>
            <X size={17} />
          </IconButton>
        </Toolbar>
      )}
      {!selection && (
        <Surface variant="dark" radius="lg" className="capture-start-hint" onPointerDown={stopPress}>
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
