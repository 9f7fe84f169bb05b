import { useCallback, useEffect, useRef, useState, type MutableRefObject, type PointerEvent } from "react";
import { api } from "../../bridge/api";
import {
  hasNativeFileDrag,
  isDesktopShell,
  listen,
  subscribeDragDrop,
  type DragDropEvent,
  type Unlisten,
} from "../../bridge/shell";
import type { FileInfo, RadialContext, RadialMode, RadialPointer, WedgeOrders } from "../../bridge/types";
import { outcomeMessage, toastDurations } from "../../i18n/lookupText";
import { useI18n } from "../../i18n/useI18n";
import { classNames } from "../../page/classNames";
import { errorText } from "../../page/pageUtils";
import { recognizePdf } from "../../ocr/ocrEngine";
import { SharePanel } from "../home/SharePanel";
import { conversionTargets } from "./dropTargets";
import { nextPaint, ringWedges, wedgeAt, type Wedge } from "./radialModel";
import { filePillText, RingCenter } from "./RingCenter";
import { RingWedges } from "./RingWedges";
import "./radial.css";

/** State that handlers subscribed once must read at its newest, kept beside the rendered copy. */
function useLatest<T>(initial: T): [T, MutableRefObject<T>, (next: T) => void] {
  const [value, setValue] = useState(initial);
  const ref = useRef(initial);
  const set = useCallback((next: T) => {
    ref.current = next;
    setValue(next);
  }, []);
  return [value, ref, set];
}

const convertibleKinds = new Set(["image", "video", "audio", "pdf", "document", "presentation", "spreadsheet"]);

// The editor opens on the first file for these; it has no preselected tool.
const editorWedges = new Set(["ocr", "edit", "annotate", "redact", "addBackground", "crop", "cutout"]);

const wedgeActions: Record<string, string> = {
  compress: "compress",
  merge: "merge",
  metadata: "stripMetadata",
  rotate: "rotate",
  flip: "flip",
  grayscale: "grayscale",
  resizeHalf: "resizeHalf",
  mute: "mute",
  hd720: "resize720",
  frame: "frame",
  mono: "mono",
  reveal: "reveal",
  split: "split",
  text: "text",
  open: "open",
};

const convertTo: Record<string, string> = { extractAudio: "m4a", plain: "txt" };

const HIDE_AFTER_SUCCESS_MS = 850;
const HIDE_AFTER_SENT_MS = 2800;
const RELEASE_AFTER_NATIVE_MS = 400;

function sampleContext(): RadialContext {
  const param = new URLSearchParams(globalThis.location?.search ?? "").get("mode");
  const path = "/Users/demo/tangerine tree.png";
  return {
    files: [path],
    fileInfo: [
      {
        path,
        name: "tangerine tree.png",
        extension: "png",
        kind: "image",
        size: 2306867,
        modified: null,
        preview: "/demo-preview.svg",
        width: null,
        height: null,
      },
    ],
    mode: param === "actions" || param === "tools" ? param : "formats",
    dragging: false,
  };
}

function modeOf(value: unknown): RadialMode {
  return value === "formats" || value === "tools" ? value : "actions";
}

function targetsOf(first: FileInfo | undefined): string[] {
  return first ? conversionTargets(first.kind, first.extension ?? "") : [];
}

function hideRadial(): void {
  api.hideRadial().catch(() => undefined);
}

export function RadialView() {
  const { t } = useI18n();
  const tRef = useRef(t);
  tRef.current = t;

  const [context, contextRef, setContext] = useLatest<RadialContext | null>(null);
  const [mode, modeRef, setMode] = useLatest<RadialMode>("actions");
  const [active, activeRef, setActive] = useLatest<number | null>(null);
  const [busy, busyRef, setBusy] = useLatest(false);
  const [sharePaths, sharePathsRef, setSharePaths] = useLatest<string[] | null>(null);
  const [hint, setHint] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [orders, setOrders] = useState<WedgeOrders>({});
  const [dragPointer, setDragPointer] = useState<RadialPointer | null>(null);

  const hintTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const releaseTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const pendingTimers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const nativeDragSeen = useRef(false);
  const dragSettled = useRef(false);
  const noticeShown = useRef(false);
  const mounted = useRef(true);

  const files = context?.fileInfo ?? [];
  const shown = context !== null && context.files.length > 0;
  const wedges: Wedge[] = shown ? ringWedges(mode, files, orders, t) : [];
  // Handlers act on the list the user saw last, not on one an adoption is about to draw.
  const wedgesRef = useRef(wedges);
  wedgesRef.current = wedges;

  const later = (ms: number, work: () => void) => {
    const timer = setTimeout(() => {
      pendingTimers.current.delete(timer);
      work();
    }, ms);
    pendingTimers.current.add(timer);
  };

  const changeActive = (next: number | null) => {
    if (activeRef.current !== next) setActive(next);
  };

  const showRingHint = (text: string, duration: number = toastDurations.hint) => {
    clearTimeout(hintTimer.current);
    setError(null);
    setHint(text);
    hintTimer.current = setTimeout(() => setHint(null), duration);
  };

  const showRingError = (failure: unknown) => {
    clearTimeout(hintTimer.current);
    setHint(null);
    const text = errorText(failure);
    setError(text ? tRef.current(text) : tRef.current("unknownError"));
  };

  const applyContext = (next: RadialContext | null | undefined) => {
    if (!next) return;
    clearTimeout(hintTimer.current);
    setHint(null);
    setError(null);
    setSharePaths(null);
    noticeShown.current = false;
    setContext(next);
    let nextMode = modeOf(next.mode);
    if (next.files.length > 0 && nextMode === "formats" && targetsOf(next.fileInfo[0]).length === 0) nextMode = "actions";
    setMode(nextMode);
    setActive(null);
    setDragPointer(null);
  };

  /** Shows progress, runs one file action, shows its outcome and hides the ring soon after. */
  const runJob = async (action: string, target: string | null, withProgress: boolean) => {
    const current = contextRef.current;
    if (!current) return;
    setBusy(true);
    showRingHint(tRef.current("processing"), toastDurations.running);
    await nextPaint();
    const onProgress = withProgress
      ? (done: number, total: number, packaging: boolean) =>
          showRingHint(
            packaging ? tRef.current("fileActionPackaging") : tRef.current("fileActionPageProgress", { done, total }),
            toastDurations.hold,
          )
      : undefined;
    try {
      const outcome = await api.performFileAction(action, current.files, target, onProgress);
      showRingHint(outcomeMessage(outcome.message, outcome.outputs.length, tRef.current), toastDurations.done);
      later(HIDE_AFTER_SUCCESS_MS, hideRadial);
    } catch (failure) {
      showRingError(failure);
    } finally {
      setBusy(false);
    }
  };

  const runConversion = async (id: string) => {
    const current = contextRef.current;
    if (!current || busyRef.current) return;
    if (!convertibleKinds.has(current.fileInfo[0]?.kind ?? "")) {
      showRingHint(tRef.current("comingSoon"));
      return;
    }
    await runJob("convert", id.toLowerCase(), true);
  };

  const runWedge = async (id: string) => {
    const current = contextRef.current;
    if (!current || busyRef.current) return;
    const first = current.fileInfo[0];
    const firstPath = first?.path ?? current.files[0];
    if (id === "send") {
      noticeShown.current = false;
      setSharePaths(current.files);
      return;
    }
    if (id === "pdfOcr") {
      setBusy(true);
      showRingHint(tRef.current("processing"), toastDurations.hold);
      try {
        await nextPaint();
        const text = await recognizePdf(firstPath, (status) => showRingHint(status, toastDurations.hold));
        await api.openInEditor(text);
        hideRadial();
      } catch (failure) {
        showRingError(failure);
      } finally {
        setBusy(false);
      }
      return;
    }
    if (id === "convert") {
      if (targetsOf(first).length === 0) {
        showRingHint(tRef.current("unsupported"));
      } else {
        setMode("formats");
        setActive(null);
        showRingHint(tRef.current("chooseFormat"));
      }
      return;
    }
    if (editorWedges.has(id)) {
      try {
        await api.openInEditor(firstPath);
        hideRadial();
      } catch (failure) {
        showRingError(failure);
      }
      return;
    }
    if (id in convertTo) {
      await runJob("convert", convertTo[id], false);
      return;
    }
    const action = Object.prototype.hasOwnProperty.call(wedgeActions, id) ? wedgeActions[id] : id;
    await runJob(action, null, false);
  };

  const runIndex = (index: number, list: readonly Wedge[] = wedgesRef.current) => {
    const wedge = list[index];
    if (!wedge) return;
    if (modeRef.current === "formats") void runConversion(wedge.id);
    else void runWedge(wedge.id);
  };

  // ---- events of the back end and of the web view --------------------------------------------

  const onShow = (next: RadialContext) => {
    if (next?.dragging) {
      nativeDragSeen.current = false;
      dragSettled.current = false;
    }
    applyContext(next);
  };

  const onMode = (next: unknown) => {
    setMode(modeOf(next));
    setActive(null);
  };

  const onDragEnd = () => {
    if (!contextRef.current?.dragging || dragSettled.current || sharePathsRef.current) return;
    clearTimeout(releaseTimer.current);
    releaseTimer.current = setTimeout(
      () => {
        if (!dragSettled.current && contextRef.current?.dragging) hideRadial();
      },
      nativeDragSeen.current ? RELEASE_AFTER_NATIVE_MS : 0,
    );
  };

  const onMove = (pointer: RadialPointer) => {
    if (sharePathsRef.current || !pointer) return;
    setDragPointer({ x: pointer.x, y: pointer.y });
    const n = wedgesRef.current.length;
    if (n > 0) changeActive(wedgeAt(pointer.x, pointer.y, n));
  };

  const onDrop = (pointer: RadialPointer) => {
    if (sharePathsRef.current || !pointer) return;
    const list = wedgesRef.current;
    const index = wedgeAt(pointer.x, pointer.y, Math.max(1, list.length));
    if (index === null || index >= list.length) hideRadial();
    else runIndex(index, list);
  };

  const onNativeDrag = async (event: DragDropEvent) => {
    nativeDragSeen.current = true;
    const ratio = window.devicePixelRatio || 1;
    const sharing = () => sharePathsRef.current !== null;
    if (event.type === "leave") {
      dragSettled.current = true;
      if (!sharing()) hideRadial();
      return;
    }
    if (event.type === "over") {
      const n = wedgesRef.current.length;
      if (!sharing() && n > 0) changeActive(wedgeAt(event.position.x / ratio, event.position.y / ratio, n));
      return;
    }
    if (event.paths.length === 0) {
      dragSettled.current = true;
      if (!sharing()) hideRadial();
      return;
    }
    if (event.type === "drop") dragSettled.current = true;
    if (sharing()) return;
    const shownAtArrival = wedgesRef.current;
    let reply: FileInfo[];
    try {
      reply = await api.inspectFiles(event.paths);
    } catch (failure) {
      if (mounted.current) showRingError(failure);
      return;
    }
    if (!mounted.current) return;
    if (reply.length === 0) {
      dragSettled.current = true;
      return;
    }
    applyContext({
      files: event.paths,
      fileInfo: reply,
      mode: modeRef.current === "formats" ? "formats" : "tools",
      dragging: true,
    });
    if (event.type !== "drop") return;
    const index = wedgeAt(event.position.x / ratio, event.position.y / ratio, Math.max(1, shownAtArrival.length));
    if (index === null || index >= shownAtArrival.length) hideRadial();
    else runIndex(index, shownAtArrival);
  };

  const onKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || contextRef.current?.dragging || sharePathsRef.current) return;
    event.preventDefault();
    event.stopPropagation();
    hideRadial();
  };

  // Subscriptions stand for the life of the page and call the newest handlers.
  const handlers = useRef({ onShow, onMode, onDragEnd, onMove, onDrop, onNativeDrag, onKey });
  handlers.current = { onShow, onMode, onDragEnd, onMove, onDrop, onNativeDrag, onKey };

  useEffect(() => {
    mounted.current = true;
    const key = (event: KeyboardEvent) => handlers.current.onKey(event);
    window.addEventListener("keydown", key);
    const releases: Unlisten[] = [];
    let gone = false;
    if (!isDesktopShell()) {
      handlers.current.onShow(sampleContext());
    } else {
      void (async () => {
        try {
          const saved = await api.getWedgeOrders();
          if (!gone && saved && typeof saved === "object") setOrders(saved);
        } catch {
          // The default orders stay.
        }
        try {
          const stored = await api.getRadialContext();
          if (!gone && stored) handlers.current.onShow(stored);
        } catch {
          // Waiting for the next show.
        }
        const h = () => handlers.current;
        const subscriptions = [
          listen<RadialContext>("radial://show", ({ payload }) => h().onShow(payload)),
          listen("radial://mode", ({ payload }) => h().onMode(payload)),
          listen("radial://dragend", () => h().onDragEnd()),
          listen<RadialPointer>("radial://move", ({ payload }) => h().onMove(payload)),
          listen<RadialPointer>("radial://drop", ({ payload }) => h().onDrop(payload)),
        ];
        if (hasNativeFileDrag()) subscriptions.push(subscribeDragDrop((event) => void h().onNativeDrag(event)));
        for (const subscription of subscriptions) {
          const release = await subscription;
          if (gone) release();
          else releases.push(release);
        }
      })();
    }
    const timers = pendingTimers.current;
    return () => {
      gone = true;
      mounted.current = false;
      window.removeEventListener("keydown", key);
      releases.forEach((release) => release());
      clearTimeout(hintTimer.current);
      clearTimeout(releaseTimer.current);
      timers.forEach((timer) => clearTimeout(timer));
      timers.clear();
    };
  }, []);

  // ---- pointer selection -------------------------------------------------------------------

  const dragging = context?.dragging ?? false;
  const formats = mode === "formats";

  const onStageMove = (event: PointerEvent<HTMLDivElement>) => {
    if (dragging || busy || sharePaths) return;
    const box = event.currentTarget.getBoundingClientRect();
    changeActive(wedgeAt(event.clientX - box.left, event.clientY - box.top, Math.max(1, wedges.length)));
  };

  const onStagePress = (event: PointerEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) hideRadial();
  };

  const onShareNotice = (text: string) => {
    noticeShown.current = true;
    showRingHint(text, toastDurations.notice);
  };

  const onShareClose = () => {
    setSharePaths(null);
    if (noticeShown.current) later(HIDE_AFTER_SENT_MS, hideRadial);
    else hideRadial();
  };

  if (!shown) return <div className="radial-stage radial-waiting" />;

  const activeWedge = active !== null ? wedges[active] : undefined;
  const first = files[0];
  const hintVisible = !error && !busy && !sharePaths && (hint !== null || dragging);

  return (
    <>
      <div
        className={classNames("radial-stage", formats && "is-formats")}
        onPointerMove={onStageMove}
        onPointerLeave={() => !dragging && changeActive(null)}
        onPointerDown={onStagePress}
      >
        <div className="radial-ambient" />
        <div className="radial-glass" />
        <RingWedges
          wedges={wedges}
          active={active}
          formats={formats}
          label={t(formats ? "chooseFormat" : "chooseAction")}
          onEnter={(index) => !dragging && changeActive(index)}
          onLeave={(index) => !dragging && activeRef.current === index && changeActive(null)}
          onChoose={(index) => !busyRef.current && runIndex(index)}
        />
        <RingCenter
          fileInfo={files}
          formats={formats}
          busy={busy}
          hint={hint}
          error={error}
          t={t}
          onCloseError={() => setError(null)}
        />
        {hintVisible ? (
          <div className="radial-hint" role="status" aria-live="polite">
            {activeWedge ? (
              formats ? (
                <>
                  {t("chooseFormat")} <strong className="radial-hint-wedge">{activeWedge.label}</strong>
                </>
              ) : (
                <>
                  {activeWedge.label}
                  <span className="radial-hint-dot"> · </span>
                  {t("releaseCancel")}
                </>
              )
            ) : (
              (hint ?? t(formats ? "chooseFormat" : "chooseAction"))
            )}
          </div>
        ) : null}
        {dragging && dragPointer && first?.preview ? (
          <div
            className="radial-drag-file"
            style={{
              left: Math.min(610, Math.max(12, dragPointer.x + 24)),
              top: Math.min(610, Math.max(12, dragPointer.y + 24)),
            }}
          >
            <img src={first.preview} alt="" draggable={false} />
            <span>{filePillText(files, t)}</span>
          </div>
        ) : null}
      </div>
      {sharePaths ? <SharePanel paths={sharePaths} onClose={onShareClose} onNotice={onShareNotice} /> : null}
    </>
  );
}
