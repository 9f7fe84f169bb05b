import { describe, expect, it } from "vitest";
import type { AppSettingsView, HistoryEntry, HotkeyStatus, ShareTransferEvent } from "../../bridge/types";
import { toastDurations } from "../../i18n/lookupText";
import { createHomeStore, type HomeApi, type HomeDeps } from "./homeStore";
import { manualEvents } from "../../page/manualEvents";
import { manualTimers } from "../../page/manualTimers";
import { sampleSettings } from "./settings/sampleSettings";

type Reply = { value?: unknown; failure?: unknown; later?: boolean };

const live: HotkeyStatus = { live: true, hotkeys: ["Alt+Shift+2"], others: [] };
const dead: HotkeyStatus = { live: false, hotkeys: [], others: [] };
const entry: HistoryEntry = { path: "/tmp/a.png", kind: "file", at: 1, pinned: false };

// What the back end answers unless a test says otherwise.
const defaults: Record<string, unknown> = {
  getSettings: { ...sampleSettings, setupReviewed: true, language: "en" },
  screenCaptureAccessStatus: true,
  hotkeyStatus: live,
  historyAdopt: [entry],
  historyList: [entry],
};

const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

/** A home store over a recording back end; `replies` sets what each command answers. */
function harness(options: { inShell?: boolean; replies?: Record<string, Reply>; dialog?: unknown; hidden?: boolean } = {}) {
  const calls: string[] = [];
  const held = new Map<string, Array<{ resolve: (value: unknown) => void; reject: (failure: unknown) => void }>>();
  const replies = options.replies ?? {};
  const command =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push(args.length > 0 ? `${name} ${JSON.stringify(args)}` : name);
      const reply = replies[name] ?? { value: defaults[name] };
      if (reply.later) {
        return new Promise((resolve, reject) => {
          held.set(name, [...(held.get(name) ?? []), { resolve, reject }]);
        });
      }
      return reply.failure !== undefined ? Promise.reject(reply.failure) : Promise.resolve(reply.value ?? null);
    };
  const api = new Proxy({}, { get: (_, name: string) => command(name) }) as HomeApi;
  const events = manualEvents();
  const { handlers } = events;
  const pageListeners = { visibility: new Set<() => void>(), languageError: new Set<(text: string) => void>() };
  const historyListeners = new Set<(list: HistoryEntry[]) => void>();
  const clock = manualTimers();
  let hidden = options.hidden ?? false;
  const emitted: string[] = [];
  const dialogs: unknown[] = [];
  const applied: string[] = [];
  const deps: HomeDeps = {
    inShell: options.inShell ?? true,
    api,
    history: {
      adopt: command("historyAdopt") as () => Promise<HistoryEntry[]>,
      list: command("historyList") as () => Promise<HistoryEntry[]>,
      onChanged: (listener) => {
        historyListeners.add(listener);
        return () => historyListeners.delete(listener);
      },
    },
    listen: events.listen,
    emitTo: async (label, name) => void emitted.push(`${label} ${name}`),
    openDialog: async (dialog) => {
      dialogs.push(dialog);
      return (options.dialog ?? null) as string | string[] | null;
    },
    timers: clock.timers,
    page: {
      hidden: () => hidden,
      onVisibilityChange: (listener) => {
        pageListeners.visibility.add(listener);
        return () => pageListeners.visibility.delete(listener);
      },
      onLanguageError: (listener) => {
        pageListeners.languageError.add(listener);
        return () => pageListeners.languageError.delete(listener);
      },
      onLocalRecentChange: () => () => undefined,
    },
    language: { current: () => "en", apply: (lang) => void applied.push(lang) },
    translate: (key, values) => (values ? `${key} ${JSON.stringify(values)}` : key),
    localRecent: () => [entry],
    imageExtensions: ["png", "jpg"],
    log: () => undefined,
  };
  const store = createHomeStore(deps);
  return {
    store,
    calls,
    clock,
    emitted,
    dialogs,
    applied,
    handlers,
    historyListeners,
    emit: events.emit,
    setHidden(next: boolean) {
      hidden = next;
      pageListeners.visibility.forEach((listener) => listener());
    },
    languageError: (text: string) => pageListeners.languageError.forEach((listener) => listener(text)),
    settle(name: string, outcome: Reply) {
      const waiting = held.get(name)?.shift();
      if (!waiting) throw new Error(`${name} is not waiting`);
      if (outcome.failure !== undefined) waiting.reject(outcome.failure);
      else waiting.resolve(outcome.value ?? null);
    },
  };
}

const settings = (changes: Partial<AppSettingsView>): AppSettingsView => ({ ...sampleSettings, ...changes });

describe("home store: start", () => {
  it("asks the back end once per page, in order, even when started again", async () => {
    const h = harness({ replies: { hotkeyStatus: { value: live }, historyAdopt: { value: [] } } });
    h.store.start()();
    h.store.start();
    await flush();
    expect(h.calls).toEqual(["getSettings", "screenCaptureAccessStatus", "hotkeyStatus", "historyAdopt"]);
    expect(h.store.get().hotkeys).toEqual(live);
    expect(h.store.get().entries).toEqual([]);
  });

  it("outside the shell calls nothing and shows the local list and the sample settings", async () => {
    const h = harness({ inShell: false });
    h.store.start();
    h.clock.advance(60_000);
    await flush();
    expect(h.calls).toEqual([]);
    expect(h.handlers.size).toBe(0);
    expect(h.store.get().entries).toEqual([entry]);
    expect(h.store.get().settings).toBe(sampleSettings);
  });

  it.each([
    { stored: "zh", reviewed: true, checklist: false, applied: [] },
    { stored: "en", reviewed: false, checklist: true, applied: [] },
    { stored: "", reviewed: true, checklist: false, applied: ["en"] },
    { stored: "fr", reviewed: false, checklist: true, applied: ["en"] },
  ])("settings with language $stored and reviewed $reviewed", async ({ stored, reviewed, checklist, applied }) => {
    const reply = settings({ language: stored, setupReviewed: reviewed });
    const h = harness({ replies: { getSettings: { value: reply } } });
    h.store.start();
    await flush();
    expect(h.store.get().settings).toEqual(reply);
    expect(h.store.get().checklistShown).toBe(checklist);
    expect(h.applied).toEqual(applied);
  });

  it("a failed load keeps the sample settings and shows the error; failed statuses hide their alerts", async () => {
    const h = harness({
      replies: {
        getSettings: { failure: new Error("errNoMonitor") },
        screenCaptureAccessStatus: { failure: "no" },
        hotkeyStatus: { failure: "no" },
        historyAdopt: { failure: "no" },
      },
    });
    h.store.start();
    await flush();
    const state = h.store.get();
    expect(state.settings).toBe(sampleSettings);
    expect(state.toast?.text).toBe("errNoMonitor");
    expect([state.screenAccess, state.hotkeys, state.entries]).toEqual([null, null, [entry]]);
    h.clock.advance(toastDurations.error - 1);
    expect(h.store.get().toast).not.toBeNull();
    h.clock.advance(1);
    expect(h.store.get().toast).toBeNull();
  });

  it("replies that come after the view went away change nothing", async () => {
    const h = harness({ replies: { getSettings: { later: true }, screenCaptureAccessStatus: { value: false } } });
    const stop = h.store.start();
    stop();
    await flush();
    h.settle("getSettings", { value: settings({ setupReviewed: false }) });
    await flush();
    expect(h.store.get().checklistShown).toBe(false);
    expect(h.store.get().screenAccess).toBeNull();
  });
});

describe("home store: actions", () => {
  it("runs one bar or big-button action at a time and shows its failure", async () => {
    const h = harness({ replies: { captureFullscreen: { later: true }, startCapture: { failure: new Error("errNoMonitor") } } });
    h.store.barAction("fullscreen");
    h.store.barAction("capture");
    h.store.bigButton("ocr");
    expect(h.store.get().running).toBe("fullscreen");
    expect(h.calls).toEqual(["captureFullscreen"]);
    h.settle("captureFullscreen", { value: "/tmp/shot.png" });
    await flush();
    expect(h.store.get().running).toBeNull();
    h.store.barAction("record");
    await flush();
    expect(h.calls).toEqual(["captureFullscreen", 'startCapture ["recording"]']);
    expect(h.store.get()).toMatchObject({ running: null, toast: { text: "errNoMonitor" } });
  });

  it.each([
    { target: "formats" as const, dialog: ["/a.png", "", "/b.pdf"], calls: ['showFilesInRadial [["/a.png","/b.pdf"],"formats"]'] },
    { target: "tools" as const, dialog: "/a.png", calls: ['showFilesInRadial [["/a.png"],"tools"]'] },
    { target: "tools" as const, dialog: null, calls: [] },
    { target: "ocr" as const, dialog: "/a.png", calls: ['openInEditor ["/a.png"]'] },
    { target: "ocr" as const, dialog: ["/a.png", "/b.png"], calls: [] },
  ])("big button $target with dialog reply $dialog", async ({ target, dialog, calls }) => {
    const h = harness({ dialog });
    h.store.bigButton(target);
    await flush();
    expect(h.calls).toEqual(calls);
    expect(h.dialogs[0]).toEqual(
      target === "ocr"
        ? { multiple: false, directory: false, filters: [{ name: "Images", extensions: ["png", "jpg"] }] }
        : { multiple: true, directory: false },
    );
  });

  it("asks the editor to read the text only after the image has opened there", async () => {
    const h = harness({ replies: { openInEditor: { later: true } } });
    h.store.runDropTarget(["/a.png", "/b.jpg"], "ocr");
    h.clock.advance(1000);
    expect(h.emitted).toEqual([]);
    h.settle("openInEditor", { value: {} });
    await flush();
    h.clock.advance(449);
    expect(h.emitted).toEqual([]);
    h.clock.advance(1);
    expect(h.emitted).toEqual(["editor editor://run-ocr"]);
    expect(h.calls).toEqual(['openInEditor ["/a.png"]']);
  });

  it.each([
    { paths: ["/a.png", "/b.png"], target: "formats" as const, calls: ['showFilesInRadial [["/a.png","/b.png"],"formats"]'] },
    { paths: ["/a.png", "/b.doc"], target: "tools" as const, calls: ['showFilesInRadial [["/a.png","/b.doc"],"tools"]'] },
    { paths: ["/a.png", "/b.doc"], target: "formats" as const, calls: [] },
    { paths: ["/a.png", "/b.doc"], target: "ocr" as const, calls: [] },
    { paths: ["/download.part"], target: "formats" as const, calls: [] },
    { paths: ["/a.png"], target: null, calls: [] },
    { paths: [], target: "tools" as const, calls: [] },
  ])("a drop of $paths on $target", async ({ paths, target, calls }) => {
    const h = harness();
    h.store.runDropTarget(paths, target);
    await flush();
    expect(h.calls).toEqual(calls);
  });

  it("a failed drop shows its error without blocking the bar", async () => {
    const h = harness({ replies: { showFilesInRadial: { failure: "errRingClosed" }, captureFullscreen: { later: true } } });
    h.store.barAction("fullscreen");
    h.store.runDropTarget(["/a.png"], "tools");
    await flush();
    expect(h.store.get()).toMatchObject({ running: "fullscreen", toast: { text: "errRingClosed" } });
  });

  it("a newer toast replaces the older one and keeps its own time", () => {
    const h = harness();
    h.store.showToast("first", 1000);
    h.clock.advance(900);
    h.store.showToast("second", 1000);
    h.clock.advance(900);
    expect(h.store.get().toast).toEqual({ text: "second", id: 2 });
    h.clock.advance(100);
    expect(h.store.get().toast).toBeNull();
  });
});

describe("home store: events", () => {
  it.each([
    { payload: { paths: ["/a", 3, "/b"] }, shown: ["/a", "/b"] },
    { payload: { paths: [] }, shown: null },
    { payload: { paths: "/a" }, shown: null },
    { payload: null, shown: null },
  ])("send-files with $payload", async ({ payload, shown }) => {
    const h = harness();
    h.store.start();
    await flush();
    h.emit("app://send-files", payload);
    expect(h.store.get().sharePaths).toEqual(shown);
  });

  const transfer = (changes: Partial<ShareTransferEvent>): ShareTransferEvent => ({
    transferId: "t",
    fileName: "a.png",
    peerName: "Desk",
    sent: 1,
    total: 1,
    state: "received",
    path: "/r/a.png",
    ...changes,
  });
  it.each([
    { event: transfer({}), toast: 'shareReceived {"name":"a.png","peer":"Desk"}', duration: toastDurations.notice },
    { event: transfer({ path: null }), toast: null, duration: 0 },
    { event: transfer({ state: "sending" }), toast: null, duration: 0 },
    { event: transfer({ state: "error", peerName: "" }), toast: 'shareReceiveFailed {"name":"a.png","peer":"sharePeerFallback"}', duration: toastDurations.error },
    { event: transfer({ state: "error", fileName: "" }), toast: "shareReceiveFailedGeneric", duration: toastDurations.error },
  ])("a transfer event $event.state with path $event.path", async ({ event, toast, duration }) => {
    const h = harness();
    h.store.start();
    await flush();
    h.emit("share://transfer", event);
    expect(h.store.get().toast?.text ?? null).toBe(toast);
    if (toast === null) return;
    h.clock.advance(duration - 1);
    expect(h.store.get().toast).not.toBeNull();
    h.clock.advance(1);
    expect(h.store.get().toast).toBeNull();
  });

  it("opens the updates tab, shows the back end's errors and follows the page's own events", async () => {
    const h = harness({ replies: { hotkeyStatus: { value: live } } });
    h.store.start();
    await flush();
    h.calls.length = 0;
    h.emit("app://open-updates");
    expect(h.store.get()).toMatchObject({ sheetOpen: true, sheetTab: "updates" });
    expect(h.calls).toEqual(["hotkeyStatus"]);
    h.emit("app://error", "errNoMonitor");
    expect(h.store.get().toast?.text).toBe("errNoMonitor");
    h.languageError("no tray");
    expect(h.store.get().languageError).toBe("no tray");
    h.historyListeners.forEach((listener) => listener([]));
    expect(h.store.get().entries).toEqual([]);
  });

  it("lets go of every subscription and pending timer when stopped", async () => {
    const h = harness();
    const stop = h.store.start();
    await flush();
    h.store.runDropTarget(["/a.png"], "ocr");
    await flush();
    h.store.showToast("shown");
    stop();
    h.clock.advance(60_000);
    expect([h.handlers.size, h.historyListeners.size, h.clock.pending, h.emitted.length]).toEqual([0, 0, 0, 0]);
  });
});

describe("home store: shortcuts and the tick", () => {
  it.each([
    { reclaim: { value: live }, hotkeys: live, failed: false, toast: "hotkeysNowLive" },
    { reclaim: { value: dead }, hotkeys: dead, failed: true, toast: null },
    { reclaim: { failure: "busy" }, hotkeys: dead, failed: true, toast: null },
  ])("taking the shortcuts back: reclaim answers $reclaim", async ({ reclaim, hotkeys, failed, toast }) => {
    const h = harness({ replies: { reclaimHotkeys: reclaim, hotkeyStatus: { value: dead } } });
    h.store.reclaimShortcuts();
    h.store.reclaimShortcuts();
    await flush();
    expect(h.calls).toEqual(["quitOtherInstances"]);
    expect(h.store.get().reclaiming).toBe(true);
    h.clock.advance(899);
    expect(h.calls).toEqual(["quitOtherInstances"]);
    h.clock.advance(1);
    await flush();
    expect(h.calls).toEqual(["quitOtherInstances", "reclaimHotkeys", ...("failure" in reclaim ? ["hotkeyStatus"] : [])]);
    expect(h.store.get()).toMatchObject({ hotkeys, reclaimFailed: failed, reclaiming: false });
    expect(h.store.get().toast?.text ?? null).toBe(toast);
  });

  it("a failed quit shows its error and takes nothing back", async () => {
    const h = harness({ replies: { quitOtherInstances: { failure: "errDenied" } } });
    h.store.reclaimShortcuts();
    await flush();
    expect(h.store.get()).toMatchObject({ reclaiming: false, toast: { text: "errDenied" } });
    h.clock.advance(5000);
    expect(h.calls).toEqual(["quitOtherInstances"]);
  });

  it("a live status read later clears the failed mark", async () => {
    const h = harness({ replies: { reclaimHotkeys: { value: dead }, hotkeyStatus: { value: live } } });
    h.store.reclaimShortcuts();
    await flush();
    h.clock.advance(900);
    await flush();
    expect(h.store.get().reclaimFailed).toBe(true);
    h.store.openSheet();
    await flush();
    expect(h.store.get()).toMatchObject({ hotkeys: live, reclaimFailed: false });
  });

  it("ticks every 30 s while visible, at once when shown again, never while hidden", async () => {
    const h = harness({ replies: { historyAdopt: { value: [entry] } } });
    h.store.start();
    await flush();
    const reads = () => h.calls.filter((call) => call === "hotkeyStatus").length;
    expect([reads(), h.store.get().tick]).toEqual([1, 0]);
    h.clock.advance(30_000);
    expect([reads(), h.store.get().tick]).toEqual([2, 1]);
    h.setHidden(true);
    h.clock.advance(120_000);
    expect([reads(), h.store.get().tick]).toEqual([2, 1]);
    h.setHidden(false);
    expect([reads(), h.store.get().tick]).toEqual([3, 2]);
    h.clock.advance(29_999);
    expect(reads()).toBe(3);
    h.clock.advance(1);
    expect(reads()).toBe(4);
  });

  it("an empty list is not drawn again on the tick", async () => {
    const h = harness({ replies: { historyAdopt: { value: [] } } });
    h.store.start();
    await flush();
    h.clock.advance(90_000);
    expect(h.store.get().tick).toBe(0);
  });
});

describe("home store: sheet and checklist", () => {
  it.each([
    { steps: ["toggleSheet"], open: true, tab: "system", checklist: true, calls: ["hotkeyStatus"] },
    { steps: ["toggleSheet", "toggleSheet"], open: false, tab: "system", checklist: true, calls: ["hotkeyStatus"] },
    { steps: ["openRuntimeTab"], open: true, tab: "runtime", checklist: false, calls: ["setSetupReviewed [true]", "hotkeyStatus"] },
    { steps: ["markSetupReviewed"], open: false, tab: "system", checklist: false, calls: ["setSetupReviewed [true]"] },
    { steps: ["openUpdatesTab", "closeSheet", "openSheet"], open: true, tab: "updates", checklist: true, calls: ["hotkeyStatus", "hotkeyStatus"] },
  ] as const)("$steps", async ({ steps, open, tab, checklist, calls }) => {
    const h = harness({ replies: { getSettings: { value: settings({ setupReviewed: false, language: "en" }) } } });
    h.store.start();
    await flush();
    h.calls.length = 0;
    for (const step of steps) h.store[step]();
    await flush();
    expect(h.store.get()).toMatchObject({ sheetOpen: open, sheetTab: tab, checklistShown: checklist });
    expect(h.calls).toEqual(calls);
  });

  it("a failed reviewed mark still hides the checklist", async () => {
    const h = harness({ replies: { setSetupReviewed: { failure: "errDisk" } } });
    h.store.markSetupReviewed();
    await flush();
    expect(h.store.get()).toMatchObject({ checklistShown: false, toast: null });
  });
});
