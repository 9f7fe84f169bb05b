// The ring's session: the context shown, its mode, the wedge under the pointer, the one piece of
// work that runs, the hint pill and the error box, and the gesture's native drag. Plain state and
// transitions; commands, events and timers come in through `RadialDeps`, so the whole session can
// be driven without a page. The view renders `getState()` and forwards the user's input.
import type { ProgressHandler } from "../../bridge/fileActionJob";
import type { DragDropEvent, Unlisten } from "../../bridge/shell";
import type { FileActionOutcome, FileInfo, RadialContext, RadialMode, RadialPointer, WedgeOrders } from "../../bridge/types";
import { outcomeMessage, toastDurations, type TextValues } from "../../i18n/lookupText";
import { errorText } from "../../page/pageUtils";
import { conversionTargets } from "./dropTargets";
import { ringWedges, wedgeAt, type Wedge } from "./radialModel";
import { wedgeWork } from "./wedgeWork";

export interface RadialState {
  /** None before the first show; a context without files is the gesture's empty ring. */
  readonly context: RadialContext | null;
  readonly mode: RadialMode;
  readonly active: number | null;
  readonly busy: boolean;
  readonly hint: string | null;
  readonly error: string | null;
  /** The paths of the open share panel, else none. */
  readonly sharePaths: string[] | null;
  readonly orders: WedgeOrders;
  readonly dragPointer: RadialPointer | null;
}

export interface RadialApi {
  getWedgeOrders(): Promise<WedgeOrders>;
  getRadialContext(): Promise<RadialContext | null>;
  hideRadial(): Promise<unknown>;
  inspectFiles(paths: string[]): Promise<FileInfo[]>;
  performFileAction(action: string, paths: string[], target: string | null, onProgress?: ProgressHandler): Promise<FileActionOutcome>;
  openInEditor(path: string): Promise<unknown>;
}

export interface Timers {
  set(work: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export interface RadialDeps {
  api: RadialApi;
  /** Recognises every page of a PDF and resolves to the path of the text file it saved. */
  recognizePdf(path: string, onStatus: (text: string) => void): Promise<string>;
  listen<T>(name: string, handler: (event: { payload: T }) => void): Promise<Unlisten>;
  /** The web view's native file drags; none where the web view reports none. */
  subscribeDragDrop: ((handler: (event: DragDropEvent) => void) => Promise<Unlisten>) | null;
  timers: Timers;
  /** Resolves once the state has been painted, so progress shows before a command starts. */
  nextPaint(): Promise<void>;
  /** Texts in the page's language at the time of the call. */
  t(key: string, values?: TextValues): string;
  /** Device pixels per CSS pixel; native drag positions come in device pixels. */
  pixelRatio(): number;
  /** Inside the shell the ring loads and listens; outside it shows a sample. */
  inShell: boolean;
  /** The page address's query, which picks the sample's mode. */
  search: string;
}

export interface RadialStore {
  getState(): RadialState;
  subscribe(listener: () => void): () => void;
  /** Loads the orders and the stored context and subscribes; the function returned ends it all. */
  start(): () => void;
  /** The pointer over the stage, in the stage's own pixels. */
  pointerAt(x: number, y: number): void;
  hover(index: number): void;
  unhover(index: number): void;
  leaveStage(): void;
  choose(index: number): void;
  /** Hides the ring, as a press on the stage itself does. */
  dismiss(): void;
  /** Escape: true when the ring took it (and hides). */
  escape(): boolean;
  closeError(): void;
  shareNotice(text: string): void;
  shareClosed(): void;
}

export const HIDE_AFTER_SUCCESS_MS = 850;
export const HIDE_AFTER_SENT_MS = 2800;
export const RELEASE_AFTER_NATIVE_MS = 400;

export const initialRadialState: RadialState = {
  context: null,
  mode: "actions",
  active: null,
  busy: false,
  hint: null,
  error: null,
  sharePaths: null,
  orders: {},
  dragPointer: null,
};

const convertibleKinds = new Set(["image", "video", "audio", "pdf", "document", "presentation", "spreadsheet"]);

/** What the ring shows outside the shell: one image, in the mode that the address asks for. */
export function sampleContext(search: string): RadialContext {
  const param = new URLSearchParams(search).get("mode");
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

export type ShownState = RadialState & { readonly context: RadialContext };

export function isShown(state: RadialState): state is ShownState {
  return state.context !== null && state.context.files.length > 0;
}

/** The wedges drawn for this state; none while the ring waits for files. */
export function shownWedges(state: RadialState, t: (key: string) => string): Wedge[] {
  return isShown(state) ? ringWedges(state.mode, state.context.fileInfo, state.orders, t) : [];
}

function modeOf(value: unknown): RadialMode {
  return value === "formats" || value === "tools" ? value : "actions";
}

function targetsOf(first: FileInfo | undefined): string[] {
  return first ? conversionTargets(first.kind, first.extension ?? "") : [];
}

export function createRadialStore(deps: RadialDeps): RadialStore {
  const { api, timers, t } = deps;
  let state = initialRadialState;
  const listeners = new Set<() => void>();

  // The gesture's drag and the share panel's notice: nothing draws these.
  let nativeDragSeen = false;
  let dragSettled = false;
  let noticeShown = false;
  // False once stopped: an inspection that ends afterwards changes nothing.
  let running = false;

  let hintTimer: unknown;
  let releaseTimer: unknown;
  const pending = new Set<unknown>();

  // Handlers act on the wedges the view draws for the state in force, built once per state.
  let listFor: RadialState | null = null;
  let list: Wedge[] = [];
  const wedges = (): Wedge[] => {
    if (listFor !== state) [listFor, list] = [state, shownWedges(state, t)];
    return list;
  };

  const update = (change: Partial<RadialState>) => {
    const keys = Object.keys(change) as Array<keyof RadialState>;
    if (keys.every((key) => Object.is(state[key], change[key]))) return;
    state = { ...state, ...change };
    listeners.forEach((listener) => listener());
  };

  const later = (ms: number, work: () => void) => {
    const handle = timers.set(() => {
      pending.delete(handle);
      work();
    }, ms);
    pending.add(handle);
  };

  const hide = () => {
    api.hideRadial().catch(() => undefined);
  };

  const sharing = () => state.sharePaths !== null;
  const dragging = () => state.context?.dragging ?? false;
  const setActive = (active: number | null) => update({ active });

  const showHint = (text: string, duration: number = toastDurations.hint) => {
    timers.clear(hintTimer);
    update({ error: null, hint: text });
    hintTimer = timers.set(() => update({ hint: null }), duration);
  };

  const showError = (failure: unknown) => {
    timers.clear(hintTimer);
    const text = errorText(failure);
    update({ hint: null, error: text ? t(text) : t("unknownError") });
  };

  const applyContext = (next: RadialContext | null | undefined) => {
    if (!next) return;
    timers.clear(hintTimer);
    noticeShown = false;
    let mode = modeOf(next.mode);
    if (next.files.length > 0 && mode === "formats" && targetsOf(next.fileInfo[0]).length === 0) mode = "actions";
    // Busy stays: a new context does not end the work under way.
    update({ hint: null, error: null, sharePaths: null, context: next, mode, active: null, dragPointer: null });
  };

  /** Shows progress, runs one file action, shows its outcome and hides the ring soon after. */
  const runJob = async (action: string, target: string | null, withProgress: boolean) => {
    const current = state.context;
    if (!current) return;
    update({ busy: true });
    showHint(t("processing"), toastDurations.running);
    await deps.nextPaint();
    const onProgress = withProgress
      ? (done: number, total: number, packaging: boolean) =>
          showHint(packaging ? t("fileActionPackaging") : t("fileActionPageProgress", { done, total }), toastDurations.hold)
      : undefined;
    try {
      const outcome = await api.performFileAction(action, current.files, target, onProgress);
      showHint(outcomeMessage(outcome.message, outcome.outputs.length, t), toastDurations.done);
      later(HIDE_AFTER_SUCCESS_MS, hide);
    } catch (failure) {
      showError(failure);
    } finally {
      update({ busy: false });
    }
  };

  const runConversion = async (id: string) => {
    const current = state.context;
    if (!current || state.busy) return;
    if (!convertibleKinds.has(current.fileInfo[0]?.kind ?? "")) {
      showHint(t("comingSoon"));
      return;
    }
    await runJob("convert", id.toLowerCase(), true);
  };

  const runWedge = async (id: string) => {
    const current = state.context;
    if (!current || state.busy) return;
    const first = current.fileInfo[0];
    const firstPath = first?.path ?? current.files[0];
    const work = wedgeWork(id);
    switch (work.kind) {
      case "share":
        noticeShown = false;
        update({ sharePaths: current.files });
        return;
      case "pdfOcr":
        update({ busy: true });
        showHint(t("processing"), toastDurations.hold);
        try {
          await deps.nextPaint();
          const text = await deps.recognizePdf(firstPath, (status) => showHint(status, toastDurations.hold));
          await api.openInEditor(text);
          hide();
        } catch (failure) {
          showError(failure);
        } finally {
          update({ busy: false });
        }
        return;
      case "formats":
        if (targetsOf(first).length === 0) {
          showHint(t("unsupported"));
        } else {
          update({ mode: "formats", active: null });
          showHint(t("chooseFormat"));
        }
        return;
      case "editor":
        try {
          await api.openInEditor(firstPath);
          hide();
        } catch (failure) {
          showError(failure);
        }
        return;
      case "job":
        await runJob(work.action, work.target, false);
    }
  };

  // The mode read here is the newest, which may already be that of a context adopted since `shown`.
  const runIndex = (index: number, shown: readonly Wedge[] = wedges()) => {
    const wedge = shown[index];
    if (!wedge) return;
    if (state.mode === "formats") void runConversion(wedge.id);
    else void runWedge(wedge.id);
  };

  /** Hides on a point outside every wedge of `shown`, else runs the wedge under it. */
  const release = (x: number, y: number, shown: readonly Wedge[]) => {
    const index = wedgeAt(x, y, Math.max(1, shown.length));
    if (index === null || index >= shown.length) hide();
    else runIndex(index, shown);
  };

  // ---- events of the back end and of the web view ------------------------------------------

  const onShow = (next: RadialContext) => {
    if (next?.dragging) {
      nativeDragSeen = false;
      dragSettled = false;
    }
    applyContext(next);
  };

  const onMode = (next: unknown) => update({ mode: modeOf(next), active: null });

  const onDragEnd = () => {
    if (!dragging() || dragSettled || sharing()) return;
    timers.clear(releaseTimer);
    releaseTimer = timers.set(
      () => {
        if (!dragSettled && dragging()) hide();
      },
      nativeDragSeen ? RELEASE_AFTER_NATIVE_MS : 0,
    );
  };

  const onMove = (pointer: RadialPointer) => {
    if (sharing() || !pointer) return;
    update({ dragPointer: { x: pointer.x, y: pointer.y } });
    const n = wedges().length;
    if (n > 0) setActive(wedgeAt(pointer.x, pointer.y, n));
  };

  const onDrop = (pointer: RadialPointer) => {
    if (sharing() || !pointer) return;
    release(pointer.x, pointer.y, wedges());
  };

  /** Ends the native drag on the ring: the ring hides unless the share panel holds it. */
  const settle = () => {
    dragSettled = true;
    if (!sharing()) hide();
  };

  const onNativeDrag = async (event: DragDropEvent) => {
    nativeDragSeen = true;
    const ratio = deps.pixelRatio();
    if (event.type === "leave") return settle();
    if (event.type === "over") {
      const n = wedges().length;
      if (!sharing() && n > 0) setActive(wedgeAt(event.position.x / ratio, event.position.y / ratio, n));
      return;
    }
    if (event.paths.length === 0) return settle();
    if (event.type === "drop") dragSettled = true;
    if (sharing()) return;
    const shownAtArrival = wedges();
    let reply: FileInfo[];
    try {
      reply = await api.inspectFiles(event.paths);
    } catch (failure) {
      if (running) showError(failure);
      return;
    }
    if (!running) return;
    if (reply.length === 0) {
      dragSettled = true;
      return;
    }
    applyContext({ files: event.paths, fileInfo: reply, mode: state.mode === "formats" ? "formats" : "tools", dragging: true });
    if (event.type === "drop") release(event.position.x / ratio, event.position.y / ratio, shownAtArrival);
  };

  const subscribeAll = async (isGone: () => boolean, releases: Unlisten[]) => {
    try {
      const saved = await api.getWedgeOrders();
      if (!isGone() && saved && typeof saved === "object") update({ orders: saved });
    } catch {
      // The default orders stay.
    }
    try {
      const stored = await api.getRadialContext();
      if (!isGone() && stored) onShow(stored);
    } catch {
      // Waiting for the next show.
    }
    const subscriptions = [
      deps.listen<RadialContext>("radial://show", ({ payload }) => onShow(payload)),
      deps.listen("radial://mode", ({ payload }) => onMode(payload)),
      deps.listen("radial://dragend", () => onDragEnd()),
      deps.listen<RadialPointer>("radial://move", ({ payload }) => onMove(payload)),
      deps.listen<RadialPointer>("radial://drop", ({ payload }) => onDrop(payload)),
    ];
    if (deps.subscribeDragDrop) subscriptions.push(deps.subscribeDragDrop((event) => void onNativeDrag(event)));
    for (const subscription of subscriptions) {
      const unlisten = await subscription;
      if (isGone()) unlisten();
      else releases.push(unlisten);
    }
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      running = true;
      let gone = false;
      const releases: Unlisten[] = [];
      if (!deps.inShell) onShow(sampleContext(deps.search));
      else void subscribeAll(() => gone, releases);
      return () => {
        gone = true;
        running = false;
        releases.forEach((unlisten) => unlisten());
        timers.clear(hintTimer);
        timers.clear(releaseTimer);
        pending.forEach((handle) => timers.clear(handle));
        pending.clear();
      };
    },
    pointerAt(x, y) {
      if (dragging() || state.busy || sharing()) return;
      setActive(wedgeAt(x, y, Math.max(1, wedges().length)));
    },
    hover(index) {
      if (!dragging()) setActive(index);
    },
    unhover(index) {
      if (!dragging() && state.active === index) setActive(null);
    },
    leaveStage() {
      if (!dragging()) setActive(null);
    },
    choose(index) {
      if (!state.busy) runIndex(index);
    },
    dismiss: hide,
    escape() {
      if (dragging() || sharing()) return false;
      hide();
      return true;
    },
    closeError: () => update({ error: null }),
    shareNotice(text) {
      noticeShown = true;
      showHint(text, toastDurations.notice);
    },
    shareClosed() {
      update({ sharePaths: null });
      if (noticeShown) later(HIDE_AFTER_SENT_MS, hide);
      else hide();
    },
  };
}
