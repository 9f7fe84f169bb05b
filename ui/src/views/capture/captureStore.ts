// The capture overlay's session: the frozen screen shown, the pointer's drag, the confirm and
// cancel, the recording options and the status pill. Plain state and transitions; commands,
// events, timers and the stage's size come in through `CaptureDeps`, so the whole overlay can be
// driven without a page. The view renders `get()` and forwards the user's input.
//
// The keys act on the state as the events arrive, not on the last render: a key can come in
// before the pointer's latest move has been drawn. WebKit may even hand the page a key before
// pointer events that came first (each kind has its own queue), so in the shell Enter and Escape
// come with the number of primary-button events before them, and an Enter waits for those, and
// during a press for its release.
import type { Api } from "../../bridge/api";
import type { CaptureSession, RecordingCapabilities } from "../../bridge/types";
import { toastDurations, type TextValues } from "../../i18n/lookupText";
import { errorText, type Selection } from "../../page/pageUtils";
import { observableState, pendingTimers, type Timers } from "../../page/observable";
import { subscriptionSet } from "../../page/subscriptions";
import {
  DEFAULT_CAPABILITIES,
  isConfirmable,
  nextFrameRate,
  recordingOptions,
  selectionBetween,
  sizeChipText,
  type Point,
} from "./captureModel";

export interface CaptureState {
  /** None until the back end names one (in the shell); the sample outside it. */
  readonly session: CaptureSession | null;
  readonly start: Point | null;
  readonly current: Point | null;
  readonly dragging: boolean;
  readonly busy: boolean;
  readonly status: string | null;
  readonly capabilities: RecordingCapabilities;
  readonly audioOn: boolean;
  readonly frameRate: number;
  /** The toolbar's width as last drawn, which places it. */
  readonly toolbarWidth: number;
  readonly screenFailed: boolean;
}

export type CaptureApi = Pick<
  Api,
  "getCaptureSession" | "recordingCapabilities" | "cancelCapture" | "captureCrop" | "startRecording"
>;

export interface CaptureDeps {
  /** Inside the shell the overlay loads and listens; outside it shows a sample. */
  inShell: boolean;
  api: CaptureApi;
  listen: <T>(name: string, handler: (event: { payload: T }) => void) => Promise<() => void>;
  timers: Timers;
  /** Texts in the page's language at the time of the call. */
  t: (key: string, values?: TextValues) => string;
  /** The overlay's size in CSS pixels, as it is now. */
  stageSize: () => { width: number; height: number };
}

/** How long the sample outside the shell stays busy after a confirm. */
export const SAMPLE_BUSY_MS = 1200;

export const SAMPLE_SESSION: CaptureSession = {
  mode: "screenshot",
  source: { path: "/demo-preview.svg", width: 1200, height: 800, monitorX: 0, monitorY: 0, scaleFactor: 1 },
};

/** The selection between the state's two points over a stage of `width` × `height`; none before a press. */
export function selectionOf(
  state: Pick<CaptureState, "start" | "current">,
  width: number,
  height: number,
): Selection | null {
  return state.start && state.current ? selectionBetween(state.start, state.current, width, height) : null;
}

export type CaptureStore = ReturnType<typeof createCaptureStore>;

export function createCaptureStore(deps: CaptureDeps) {
  const { api, inShell } = deps;
  const cell = observableState<CaptureState>({
    session: inShell ? null : SAMPLE_SESSION,
    start: null,
    current: null,
    dragging: false,
    busy: false,
    status: null,
    capabilities: DEFAULT_CAPABILITIES,
    audioOn: false,
    frameRate: 30,
    toolbarWidth: 260,
    screenFailed: false,
  });
  const { get, set } = cell;
  const pending = pendingTimers(deps.timers);
  let cancelStatusClear: (() => void) | null = null;
  // Primary-button presses and releases the page has had; a waiting Enter confirms at `confirmAt`.
  let buttons = 0;
  let confirmAt: number | null = null;

  const stopStatusClear = () => {
    cancelStatusClear?.();
    cancelStatusClear = null;
  };

  const showStatus = (text: string | null, clearAfter?: number) => {
    stopStatusClear();
    set({ status: text });
    if (clearAfter !== undefined) {
      cancelStatusClear = deps.timers.after(clearAfter, () => {
        cancelStatusClear = null;
        set({ status: null });
      });
    }
  };

  const beginSession = (session: CaptureSession) => {
    stopStatusClear();
    confirmAt = null;
    set({
      session,
      screenFailed: false,
      start: null,
      current: null,
      dragging: false,
      busy: false,
      audioOn: false,
      status: null,
    });
  };

  const confirm = () => {
    const { busy, session, capabilities, audioOn, frameRate } = get();
    if (busy || !session) return;
    const size = deps.stageSize();
    const selection = selectionOf(get(), size.width, size.height);
    if (!isConfirmable(selection)) {
      showStatus(deps.t("dragSelect"), toastDurations.hint);
      return;
    }
    set({ busy: true });
    if (!inShell) {
      showStatus(`${deps.t("confirm")} ${sizeChipText(selection.width, selection.height)}`);
      pending.after(SAMPLE_BUSY_MS, () => set({ busy: false, status: null }));
      return;
    }
    showStatus(deps.t("processing"));
    const request =
      session.mode === "recording"
        ? api.startRecording(selection.normalized, recordingOptions(capabilities, audioOn, frameRate))
        : api.captureCrop(selection.normalized);
    // On success the back end hides this window; the view stays busy until the next session.
    request.catch((failure) => {
      set({ busy: false });
      showStatus(deps.t(errorText(failure)), toastDurations.error);
    });
  };

  const cancel = () => {
    if (get().busy) return;
    confirmAt = null;
    if (inShell) api.cancelCapture().catch(() => undefined);
    else showStatus(deps.t("cancel"));
  };

  // A waiting Enter confirms once the page has had the button events before it and no press is on.
  const confirmWhenCaughtUp = () => {
    if (confirmAt === null || buttons < confirmAt || get().dragging) return;
    confirmAt = null;
    confirm();
  };

  return {
    get,
    subscribe: cell.subscribe,
    /** Loads the session and the capabilities and listens for new sessions; the function returned ends it. */
    start(): () => void {
      const subscriptions = subscriptionSet();
      let alive = true;
      if (inShell) {
        api.getCaptureSession().then(
          (found) => {
            if (alive && found) beginSession(found);
          },
          () => undefined,
        );
        api.recordingCapabilities().then(
          (found) => {
            if (alive) set({ capabilities: found });
          },
          () => undefined,
        );
        subscriptions.keep(deps.listen<CaptureSession>("capture://ready", ({ payload }) => beginSession(payload)));
      }
      return () => {
        alive = false;
        subscriptions.releaseAll();
        stopStatusClear();
        pending.cancelAll();
      };
    },
    confirm,
    cancel,
    /** Enter or Escape; from the shell with the number of primary-button events before it. */
    key(name: string, buttonsBefore = 0) {
      if (name === "Escape") cancel();
      else if (name === "Enter") {
        confirmAt = Math.max(buttonsBefore, get().dragging ? buttons + 1 : buttons);
        confirmWhenCaughtUp();
      }
    },
    /** Any press or release of a mouse button on the page, before the stage hears of it. */
    button(index: number) {
      if (index !== 0) return;
      buttons += 1;
      confirmWhenCaughtUp();
    },
    /** A press on the stage itself; true when it starts a drag (and the stage should take the pointer). */
    press(index: number, point: Point): boolean {
      if (get().busy || index !== 0) return false;
      set({ start: point, current: point, dragging: true });
      return true;
    },
    move(point: Point) {
      if (get().dragging) set({ current: point });
    },
    /** The press ends, at `point`, or without one when the pointer was cancelled. */
    release(point: Point | null) {
      if (!get().dragging) return;
      set(point ? { current: point, dragging: false } : { dragging: false });
      confirmWhenCaughtUp();
    },
    toggleAudio() {
      set({ audioOn: !get().audioOn });
    },
    stepFrameRate() {
      set({ frameRate: nextFrameRate(get().frameRate) });
    },
    toolbarMeasured(width: number) {
      if (width && Math.abs(width - get().toolbarWidth) > 0.5) set({ toolbarWidth: width });
    },
    screenFailed() {
      set({ screenFailed: true });
    },
  };
}
