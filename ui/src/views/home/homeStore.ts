// The home window's state and what changes it: the loads at start, the back end's events, the
// bar and big-button actions, the sheet, the checklist, the share panel and the one toast. The
// view renders the state and forwards its events here.
import type { Api } from "../../bridge/api";
import type { OpenDialogOptions } from "../../bridge/shell";
import type { AppSettingsView, HistoryEntry, HotkeyStatus, Language, RadialMode, ShareTransferEvent } from "../../bridge/types";
import type { HistoryStore } from "../../history/historyStore";
import { toastDurations, type TextValues } from "../../i18n/lookupText";
import { errorText } from "../../page/pageUtils";
import { isImagePath, targetAccepts, type DropTarget } from "./dropRules";
import type { BarAction } from "./HomeBar";
import { observableState, pendingTimers, type Timers } from "../../page/observable";
import type { SheetTab } from "./settings/SettingsSheet";
import { sampleSettings } from "./settings/sampleSettings";
import { createSettingsActions, type SettingsApi } from "./settings/settingsActions";
import { subscriptionSet } from "../../page/subscriptions";

export type HomeAction = BarAction | "convert" | "tools" | "ocr";

// The editor must have shown the opened image before it can read its text.
export const OCR_AFTER_OPEN_MS = 450;
// Other copies need a moment to let go of the shortcuts before this one takes them.
export const RECLAIM_AFTER_QUIT_MS = 900;
export const TICK_MS = 30_000;

export interface HomeState {
  settings: AppSettingsView;
  checklistShown: boolean;
  sheetOpen: boolean;
  sheetTab: SheetTab;
  running: HomeAction | null;
  toast: { text: string; id: number } | null;
  screenAccess: boolean | null;
  hotkeys: HotkeyStatus | null;
  /** The shortcuts are being taken back. */
  reclaiming: boolean;
  /** The last attempt to take them back ended with some still held. */
  reclaimFailed: boolean;
  entries: HistoryEntry[];
  search: string;
  sharePaths: string[] | null;
  languageError: string | null;
  /** Moves on every tick while the list is not empty, so that relative times are drawn again. */
  tick: number;
}

export type HomeApi = SettingsApi &
  Pick<
  Api,
  | "getSettings"
  | "screenCaptureAccessStatus"
  | "hotkeyStatus"
  | "quitOtherInstances"
  | "reclaimHotkeys"
  | "setSetupReviewed"
  | "openInEditor"
  | "showFilesInRadial"
  | "captureFullscreen"
  | "startCapture"
  | "openScreenRecordingSettings"
>;

/** The page around the view: visibility, the page's own window events. */
export interface HomePage {
  hidden(): boolean;
  onVisibilityChange(listener: () => void): () => void;
  onLanguageError(listener: (text: string) => void): () => void;
  onLocalRecentChange(listener: () => void): () => void;
}

export interface HomeDeps {
  inShell: boolean;
  api: HomeApi;
  history: Pick<HistoryStore, "adopt" | "list" | "onChanged">;
  listen: <T>(name: string, handler: (event: { payload: T }) => void) => Promise<() => void>;
  emitTo: (label: string, name: string, payload: unknown) => Promise<void>;
  openDialog: (options: OpenDialogOptions) => Promise<string | string[] | null>;
  timers: Timers;
  page: HomePage;
  language: { current(): Language; apply(lang: Language): unknown };
  translate: (key: string, values?: TextValues) => string;
  localRecent: () => HistoryEntry[];
  imageExtensions: readonly string[];
  log: (line: string) => void;
}

const modeOfTarget: Record<Exclude<DropTarget, "ocr">, RadialMode> = { formats: "formats", tools: "tools" };

export function dialogPaths(reply: string | string[] | null): string[] {
  if (reply === null) return [];
  return (Array.isArray(reply) ? reply : [reply]).filter((path) => typeof path === "string" && path !== "");
}

function sendPaths(payload: { paths?: unknown } | undefined): string[] {
  return Array.isArray(payload?.paths) ? payload.paths.filter((p): p is string => typeof p === "string") : [];
}

export type HomeStore = ReturnType<typeof createHomeStore>;

export function createHomeStore(deps: HomeDeps) {
  const { api, inShell, translate } = deps;
  const cell = observableState<HomeState>({
    settings: sampleSettings,
    checklistShown: false,
    sheetOpen: false,
    sheetTab: "system",
    running: null,
    toast: null,
    screenAccess: null,
    hotkeys: null,
    reclaiming: false,
    reclaimFailed: false,
    entries: deps.localRecent(),
    search: "",
    sharePaths: null,
    languageError: null,
    tick: 0,
  });
  const { get, set } = cell;
  const pending = pendingTimers(deps.timers);
  let active = false;
  let requested = false;
  let toastCount = 0;
  let hideToast: (() => void) | null = null;

  const showToast = (text: string, duration: number = toastDurations.notice) => {
    hideToast?.();
    toastCount += 1;
    set({ toast: { text, id: toastCount } });
    hideToast = deps.timers.after(duration, () => {
      hideToast = null;
      set({ toast: null });
    });
  };
  const showError = (failure: unknown) => showToast(translate(errorText(failure)), toastDurations.error);

  const changeSettings = (next: AppSettingsView | ((shown: AppSettingsView) => AppSettingsView)) =>
    set({ settings: typeof next === "function" ? next(get().settings) : next });
  const settingsActions = createSettingsActions({
    api,
    openDialog: deps.openDialog,
    settings: () => get().settings,
    change: changeSettings,
    showError,
  });

  const setHotkeys = (hotkeys: HotkeyStatus | null) =>
    set(hotkeys?.live ? { hotkeys, reclaimFailed: false } : { hotkeys });
  const refreshHotkeyStatus = () => {
    api.hotkeyStatus().then(setHotkeys, () => setHotkeys(null));
  };

  const openForOcr = async (path: string) => {
    await api.openInEditor(path);
    pending.after(OCR_AFTER_OPEN_MS, () => {
      deps.emitTo("editor", "editor://run-ocr", {}).catch((failure) => deps.log(`kelto: ${errorText(failure)}`));
    });
  };

  const openImageForOcr = async () => {
    const reply = await deps.openDialog({
      multiple: false,
      directory: false,
      filters: [{ name: "Images", extensions: [...deps.imageExtensions] }],
    });
    const paths = dialogPaths(reply);
    if (paths.length === 1) await openForOcr(paths[0]);
  };

  const chooseFilesForRing = async (mode: RadialMode) => {
    const paths = dialogPaths(await deps.openDialog({ multiple: true, directory: false }));
    if (paths.length > 0) await api.showFilesInRadial(paths, mode);
  };

  // One action at a time; a click while one runs is ignored.
  const runHomeAction = async (name: HomeAction, work: () => Promise<unknown>) => {
    if (get().running !== null) return;
    set({ running: name });
    try {
      await work();
    } catch (failure) {
      showError(failure);
    } finally {
      set({ running: null });
    }
  };

  const openSheet = () => {
    set({ sheetOpen: true });
    if (inShell) refreshHotkeyStatus();
  };
  const openUpdatesTab = () => {
    set({ sheetTab: "updates" });
    openSheet();
  };
  const markSetupReviewed = () => {
    set({ checklistShown: false });
    api.setSetupReviewed(true).catch(() => undefined);
  };

  const load = () => {
    if (!inShell || requested) return;
    requested = true;
    api.getSettings().then(
      (reply) => {
        if (!active) return;
        set(reply.setupReviewed ? { settings: reply } : { settings: reply, checklistShown: true });
        const stored = reply.language;
        const chosen = stored === "en" || stored === "zh" ? stored : deps.language.current();
        if (chosen !== stored) void deps.language.apply(chosen);
      },
      (failure) => active && showError(failure),
    );
    api.screenCaptureAccessStatus().then(
      (allowed) => active && set({ screenAccess: allowed }),
      () => active && set({ screenAccess: null }),
    );
    refreshHotkeyStatus();
    deps.history.adopt().then(
      (entries) => active && set({ entries }),
      () => undefined,
    );
  };

  const onTransfer = (payload: ShareTransferEvent | null | undefined) => {
    if (!payload) return;
    if (payload.state === "received" && payload.path) {
      showToast(translate("shareReceived", { name: payload.fileName, peer: payload.peerName }), toastDurations.notice);
    } else if (payload.state === "error") {
      const text = payload.fileName
        ? translate("shareReceiveFailed", { name: payload.fileName, peer: payload.peerName || translate("sharePeerFallback") })
        : translate("shareReceiveFailedGeneric");
      showToast(text, toastDurations.error);
    }
  };

  const listenToBackEnd = () => {
    const subscriptions = subscriptionSet();
    if (!inShell) return subscriptions;
    subscriptions.keep(deps.listen<string>("app://error", ({ payload }) => showError(payload)));
    subscriptions.keep(deps.listen("app://open-ocr", () => void openImageForOcr().catch(showError)));
    subscriptions.keep(deps.listen("app://open-updates", openUpdatesTab));
    subscriptions.keep(
      deps.listen<{ paths?: unknown }>("app://send-files", ({ payload }) => {
        const paths = sendPaths(payload);
        if (paths.length > 0) set({ sharePaths: paths });
      }),
    );
    subscriptions.keep(deps.listen<ShareTransferEvent>("share://transfer", ({ payload }) => onTransfer(payload)));
    return subscriptions;
  };

  // The tick moves the relative times on and rereads the shortcuts; paused while hidden.
  const startTicking = () => {
    let stopTimer: (() => void) | null = null;
    const tick = () => {
      if (get().entries.length > 0) set({ tick: get().tick + 1 });
      if (inShell) refreshHotkeyStatus();
    };
    const start = () => {
      stopTimer?.();
      stopTimer = deps.timers.every(TICK_MS, tick);
    };
    if (!deps.page.hidden()) start();
    const stopVisibility = deps.page.onVisibilityChange(() => {
      if (deps.page.hidden()) {
        stopTimer?.();
        stopTimer = null;
      } else {
        tick();
        start();
      }
    });
    return () => {
      stopTimer?.();
      stopVisibility();
    };
  };

  return {
    get,
    subscribe: cell.subscribe,

    /** Starts the loads (once per page, even when started again), the subscriptions and the tick. */
    start() {
      active = true;
      load();
      const subscriptions = listenToBackEnd();
      subscriptions.add(deps.history.onChanged((entries) => set({ entries })));
      subscriptions.add(
        deps.page.onLocalRecentChange(() => {
          deps.history.list().then((entries) => set({ entries }), () => undefined);
        }),
      );
      subscriptions.add(deps.page.onLanguageError((text) => set({ languageError: text })));
      subscriptions.add(startTicking());
      return () => {
        active = false;
        subscriptions.releaseAll();
        pending.cancelAll();
        hideToast?.();
        hideToast = null;
      };
    },

    showToast,
    barAction(name: BarAction) {
      const work = {
        fullscreen: () => api.captureFullscreen(),
        capture: () => api.startCapture("screenshot"),
        record: () => api.startCapture("recording"),
      }[name];
      void runHomeAction(name, work);
    },
    bigButton(target: DropTarget) {
      if (target === "ocr") void runHomeAction("ocr", openImageForOcr);
      else void runHomeAction(target === "formats" ? "convert" : "tools", () => chooseFilesForRing(modeOfTarget[target]));
    },
    /** Files dropped on a big button; a drop does not wait for a running action. */
    runDropTarget(paths: string[], target: DropTarget | null) {
      if (paths.length === 0 || target === null || !targetAccepts(target, paths)) return;
      const work =
        target === "ocr"
          ? paths.every(isImagePath)
            ? openForOcr(paths[0])
            : Promise.resolve()
          : api.showFilesInRadial(paths, modeOfTarget[target]);
      work.catch(showError);
    },

    // The alert's fix: it shows that it runs, then what came of it (live again, or still held).
    reclaimShortcuts() {
      if (get().reclaiming) return;
      set({ reclaiming: true });
      api.quitOtherInstances().then(
        () =>
          pending.after(RECLAIM_AFTER_QUIT_MS, () => {
            api
              .reclaimHotkeys()
              .catch(() => api.hotkeyStatus())
              .then(
                (status) => {
                  set({ hotkeys: status, reclaimFailed: !status.live });
                  if (status.live) showToast(translate("hotkeysNowLive"), toastDurations.notice);
                },
                () => set({ hotkeys: null }),
              )
              .finally(() => set({ reclaiming: false }));
          }),
        (failure) => {
          set({ reclaiming: false });
          showError(failure);
        },
      );
    },
    openScreenSettings() {
      api.openScreenRecordingSettings().catch(() => undefined);
    },

    openSheet,
    closeSheet: () => set({ sheetOpen: false }),
    toggleSheet: () => (get().sheetOpen ? set({ sheetOpen: false }) : openSheet()),
    setSheetTab: (sheetTab: SheetTab) => set({ sheetTab }),
    openUpdatesTab,
    openRuntimeTab() {
      markSetupReviewed();
      set({ sheetTab: "runtime" });
      openSheet();
    },
    markSetupReviewed,
    changeSettings,
    settingsActions,
    clearLanguageError: () => set({ languageError: null }),

    setSearch: (search: string) => set({ search }),
    openShare: (paths: string[]) => set({ sharePaths: paths }),
    closeShare: () => set({ sharePaths: null }),
    shareNotice: (text: string) => showToast(text, toastDurations.notice),
  };
}
