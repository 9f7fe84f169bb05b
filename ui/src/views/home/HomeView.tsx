import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { emitTo, isDesktopShell, listen, openDialog } from "../../bridge/shell";
import type { AppSettingsView, HistoryEntry, HotkeyStatus, RadialMode, ShareTransferEvent } from "../../bridge/types";
import { historyStore } from "../../history/historyStore";
import { onLocalRecentChange, readLocalRecent } from "../../history/localRecent";
import { applyLanguage, currentLanguage, LANGUAGE_ERROR_EVENT, translate } from "../../i18n/language";
import { toastDurations } from "../../i18n/lookupText";
import { useI18n } from "../../i18n/useI18n";
import { Toast } from "../../kit";
import { classNames } from "../../page/classNames";
import { errorText, isMacPlatform } from "../../page/pageUtils";
import { imageExtensions } from "../radial/dropTargets";
import { DropArea } from "./DropArea";
import { isImagePath, targetAccepts, type DropTarget } from "./dropRules";
import { HomeAlerts } from "./HomeAlerts";
import { HomeBar, type BarAction } from "./HomeBar";
import { RecentCard } from "./RecentCard";
import { sampleSettings } from "./settings/sampleSettings";
import { SettingsSheet, type SheetTab } from "./settings/SettingsSheet";
import { SetupChecklist } from "./settings/SetupChecklist";
import { useRuntimeState } from "./settings/useRuntimeState";
import { useUpdateState } from "./settings/useUpdateState";
import { SharePanel } from "./SharePanel";
import { subscriptionSet } from "./subscriptions";
import { useHomeDrag } from "./useHomeDrag";
import { useHomeToast } from "./useHomeToast";
import "./home.css";

export type HomeAction = BarAction | "convert" | "tools" | "ocr";

// The editor must have shown the opened image before it can read its text.
const OCR_AFTER_OPEN_MS = 450;
// Other copies need a moment to let go of the shortcuts before this one takes them.
const RECLAIM_AFTER_QUIT_MS = 900;
const TICK_MS = 30_000;

const modeOfTarget: Record<Exclude<DropTarget, "ocr">, RadialMode> = { formats: "formats", tools: "tools" };

function dialogPaths(reply: string | string[] | null): string[] {
  if (reply === null) return [];
  return (Array.isArray(reply) ? reply : [reply]).filter((path) => typeof path === "string" && path !== "");
}

export function HomeView() {
  const { t } = useI18n();
  const inShell = isDesktopShell();
  const [settings, setSettings] = useState<AppSettingsView>(sampleSettings);
  const [checklistShown, setChecklistShown] = useState(false);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [sheetTab, setSheetTab] = useState<SheetTab>("system");
  const [running, setRunning] = useState<HomeAction | null>(null);
  const runningRef = useRef<HomeAction | null>(null);
  const { toast, showHomeToast } = useHomeToast();
  const [screenAccess, setScreenAccess] = useState<boolean | null>(null);
  const [hotkeys, setHotkeys] = useState<HotkeyStatus | null>(null);
  const [entries, setEntries] = useState<HistoryEntry[]>(readLocalRecent);
  const [search, setSearch] = useState("");
  const [sharePaths, setSharePaths] = useState<string[] | null>(null);
  const [languageError, setLanguageError] = useState<string | null>(null);
  const [, setTick] = useState(0);
  const update = useUpdateState();
  const runtime = useRuntimeState(inShell, showHomeToast);
  const buttons = useRef<Partial<Record<DropTarget, HTMLButtonElement | null>>>({});
  const timers = useRef(new Set<number>());

  const later = useCallback((ms: number, work: () => void) => {
    const id = window.setTimeout(() => {
      timers.current.delete(id);
      work();
    }, ms);
    timers.current.add(id);
  }, []);

  const refreshHotkeyStatus = useCallback(() => {
    api.hotkeyStatus().then(setHotkeys, () => setHotkeys(null));
  }, []);

  const openForOcr = useCallback(
    async (path: string) => {
      await api.openInEditor(path);
      later(OCR_AFTER_OPEN_MS, () => {
        emitTo("editor", "editor://run-ocr", {}).catch((failure) => console.error(`kelto: ${errorText(failure)}`));
      });
    },
    [later],
  );

  const runHomeAction = async (name: HomeAction, work: () => Promise<unknown>) => {
    if (runningRef.current !== null) return;
    runningRef.current = name;
    setRunning(name);
    try {
      await work();
    } catch (failure) {
      showHomeToast(t(errorText(failure)), toastDurations.error);
    } finally {
      runningRef.current = null;
      setRunning(null);
    }
  };

  const chooseFilesForRing = async (mode: RadialMode) => {
    const paths = dialogPaths(await openDialog({ multiple: true, directory: false }));
    if (paths.length > 0) await api.showFilesInRadial(paths, mode);
  };

  const openImageForOcr = async () => {
    const paths = dialogPaths(
      await openDialog({ multiple: false, directory: false, filters: [{ name: "Images", extensions: [...imageExtensions] }] }),
    );
    if (paths.length === 1) await openForOcr(paths[0]);
  };

  const runDropTarget = (paths: string[], target: DropTarget | null) => {
    if (paths.length === 0 || target === null || !targetAccepts(target, paths)) return;
    const work =
      target === "ocr"
        ? paths.every(isImagePath)
          ? openForOcr(paths[0])
          : Promise.resolve()
        : api.showFilesInRadial(paths, modeOfTarget[target]);
    work.catch((failure) => showHomeToast(translate(errorText(failure)), toastDurations.error));
  };

  const drag = useHomeDrag({
    inShell,
    boxes: () => {
      const box = (target: DropTarget) => buttons.current[target]?.getBoundingClientRect() ?? null;
      return { formats: box("formats"), tools: box("tools"), ocr: box("ocr") };
    },
    runDropTarget,
  });

  const openSheet = useCallback(() => {
    setSheetOpen(true);
    if (inShell) refreshHotkeyStatus();
  }, [inShell, refreshHotkeyStatus]);

  const openUpdatesTab = useCallback(() => {
    setSheetTab("updates");
    openSheet();
  }, [openSheet]);

  const markSetupReviewed = useCallback(() => {
    setChecklistShown(false);
    api.setSetupReviewed(true).catch(() => undefined);
  }, []);

  const openRuntimeTab = useCallback(() => {
    markSetupReviewed();
    setSheetTab("runtime");
    openSheet();
  }, [markSetupReviewed, openSheet]);

  // The alert's fix: it shows that it runs, then what came of it (live again, or still held).
  const [reclaiming, setReclaiming] = useState(false);
  const [reclaimFailed, setReclaimFailed] = useState(false);
  useEffect(() => {
    if (hotkeys?.live) setReclaimFailed(false);
  }, [hotkeys]);
  const reclaimShortcuts = () => {
    if (reclaiming) return;
    setReclaiming(true);
    api.quitOtherInstances().then(
      () =>
        later(RECLAIM_AFTER_QUIT_MS, () => {
          api
            .reclaimHotkeys()
            .catch(() => api.hotkeyStatus())
            .then(
              (status) => {
                setHotkeys(status);
                setReclaimFailed(!status.live);
                if (status.live) showHomeToast(translate("hotkeysNowLive"), toastDurations.notice);
              },
              () => setHotkeys(null),
            )
            .finally(() => setReclaiming(false));
        }),
      (failure) => {
        setReclaiming(false);
        showHomeToast(t(errorText(failure)), toastDurations.error);
      },
    );
  };

  // Event handlers set up once read the current render's functions through this.
  const latest = useRef({ openImageForOcr, openUpdatesTab, showHomeToast });
  latest.current = { openImageForOcr, openUpdatesTab, showHomeToast };

  // Mount inside the shell: four requests at once, then the back end's events. The requests
  // go out once per page even where the development build mounts every view twice.
  const mounted = useRef(false);
  const requested = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  useEffect(() => {
    if (!inShell || requested.current) return;
    requested.current = true;
    const alive = () => mounted.current;
    api.getSettings().then(
      (reply) => {
        if (!alive()) return;
        setSettings(reply);
        if (!reply.setupReviewed) setChecklistShown(true);
        const stored = reply.language;
        const chosen = stored === "en" || stored === "zh" ? stored : currentLanguage();
        if (chosen !== stored) void applyLanguage(chosen);
      },
      (failure) => {
        if (alive()) latest.current.showHomeToast(translate(errorText(failure)), toastDurations.error);
      },
    );
    api.screenCaptureAccessStatus().then(
      (allowed) => alive() && setScreenAccess(allowed),
      () => alive() && setScreenAccess(null),
    );
    refreshHotkeyStatus();
    historyStore.adopt().then(
      (list) => alive() && setEntries(list),
      () => undefined,
    );
  }, [inShell, refreshHotkeyStatus]);

  useEffect(() => {
    if (!inShell) return;
    const subscriptions = subscriptionSet();
    subscriptions.keep(
      listen<string>("app://error", ({ payload }) =>
        latest.current.showHomeToast(translate(errorText(payload)), toastDurations.error),
      ),
    );
    subscriptions.keep(
      listen("app://open-ocr", () => {
        latest.current.openImageForOcr().catch((failure) =>
          latest.current.showHomeToast(translate(errorText(failure)), toastDurations.error),
        );
      }),
    );
    subscriptions.keep(listen("app://open-updates", () => latest.current.openUpdatesTab()));
    subscriptions.keep(
      listen<{ paths?: unknown }>("app://send-files", ({ payload }) => {
        const paths = Array.isArray(payload?.paths) ? payload.paths.filter((p): p is string => typeof p === "string") : [];
        if (paths.length > 0) setSharePaths(paths);
      }),
    );
    subscriptions.keep(
      listen<ShareTransferEvent>("share://transfer", ({ payload }) => {
        if (!payload) return;
        const show = latest.current.showHomeToast;
        if (payload.state === "received" && payload.path) {
          show(translate("shareReceived", { name: payload.fileName, peer: payload.peerName }), toastDurations.notice);
        } else if (payload.state === "error") {
          show(
            payload.fileName
              ? translate("shareReceiveFailed", {
                  name: payload.fileName,
                  peer: payload.peerName || translate("sharePeerFallback"),
                })
              : translate("shareReceiveFailedGeneric"),
            toastDurations.error,
          );
        }
      }),
    );
    return () => subscriptions.releaseAll();
  }, [inShell]);

  // The recent list follows the store's change events and other windows' local changes.
  useEffect(() => {
    const stopChanged = historyStore.onChanged(setEntries);
    const stopLocal = onLocalRecentChange(() => {
      historyStore.list().then(setEntries, () => undefined);
    });
    return () => {
      stopChanged();
      stopLocal();
    };
  }, []);

  useEffect(() => {
    const onLanguageError = (event: Event) => setLanguageError((event as CustomEvent<string>).detail ?? "");
    window.addEventListener(LANGUAGE_ERROR_EVENT, onLanguageError);
    return () => window.removeEventListener(LANGUAGE_ERROR_EVENT, onLanguageError);
  }, []);

  // The 30 s tick moves the relative times on and rereads the shortcuts; paused while hidden.
  const hasEntries = useRef(false);
  hasEntries.current = entries.length > 0;
  useEffect(() => {
    let timer: number | undefined;
    const tick = () => {
      if (hasEntries.current) setTick((n) => n + 1);
      if (inShell) refreshHotkeyStatus();
    };
    const start = () => {
      window.clearInterval(timer);
      timer = window.setInterval(tick, TICK_MS);
    };
    const onVisibility = () => {
      if (document.hidden) {
        window.clearInterval(timer);
        timer = undefined;
      } else {
        tick();
        start();
      }
    };
    if (!document.hidden) start();
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [inShell, refreshHotkeyStatus]);

  // Escape closes the sheet, unless a dialog above it takes the key itself.
  const dialogAbove = sharePaths !== null || checklistShown;
  useEffect(() => {
    if (!sheetOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !dialogAbove) setSheetOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [sheetOpen, dialogAbove]);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach((id) => window.clearTimeout(id));
      pending.clear();
    };
  }, []);

  const closeShare = useCallback(() => setSharePaths(null), []);
  const shareNotice = useCallback((text: string) => showHomeToast(text, toastDurations.notice), [showHomeToast]);

  const barAction = (name: BarAction) => {
    const work = {
      fullscreen: () => api.captureFullscreen(),
      capture: () => api.startCapture("screenshot"),
      record: () => api.startCapture("recording"),
    }[name];
    void runHomeAction(name, work);
  };

  const bigButton = (target: DropTarget) => {
    if (target === "ocr") void runHomeAction("ocr", openImageForOcr);
    else void runHomeAction(target === "formats" ? "convert" : "tools", () => chooseFilesForRing(modeOfTarget[target]));
  };

  return (
    <div className={classNames("home", isMacPlatform && "is-mac")} onDragOver={drag.onRootDragOver} onDrop={drag.onRootDrop}>
      <HomeBar
        running={running}
        mac={isMacPlatform}
        sheetOpen={sheetOpen}
        onAction={barAction}
        onToggleSheet={() => (sheetOpen ? setSheetOpen(false) : openSheet())}
      />
      <main className="home-main">
        <DropArea
          running={running}
          dragging={drag.dragging}
          dropTarget={drag.dropTarget}
          dragPaths={drag.dragPaths}
          buttonRef={(target, element) => {
            buttons.current[target] = element;
          }}
          onButton={bigButton}
          alerts={
            <HomeAlerts
              update={update.status}
              screenAccess={screenAccess}
              hotkeys={hotkeys}
              reclaiming={reclaiming}
              reclaimFailed={reclaimFailed}
              onOpenUpdates={openUpdatesTab}
              onOpenScreenSettings={() => api.openScreenRecordingSettings().catch(() => undefined)}
              onReclaimShortcuts={reclaimShortcuts}
            />
          }
        />
        <div className="home-side">
          <RecentCard
            entries={entries}
            search={search}
            onSearch={setSearch}
            onSend={setSharePaths}
            onDragStart={drag.onRecentDragStart}
            onDragEnd={drag.onRecentDragEnd}
          />
        </div>
      </main>
      {toast && (
        <Toast key={toast.id} className="main-toast" role="status" aria-live="polite">
          {toast.text}
        </Toast>
      )}
      <SettingsSheet
        open={sheetOpen}
        tab={sheetTab}
        settings={settings}
        languageError={languageError}
        onTabChange={setSheetTab}
        onClose={() => setSheetOpen(false)}
        onSettingsChange={setSettings}
        onLanguageErrorClear={() => setLanguageError(null)}
        showHomeToast={showHomeToast}
        runtime={runtime}
      />
      {checklistShown && <SetupChecklist onDone={markSetupReviewed} onOpenRuntime={openRuntimeTab} />}
      {sharePaths !== null && <SharePanel paths={sharePaths} onClose={closeShare} onNotice={shareNotice} />}
    </div>
  );
}
