import { describe, expect, it } from "vitest";
import type { UpdateProgress, UpdateStatus } from "../../../bridge/types";
import { createUpdateStore, progressPercent, type UpdateApi } from "./updateStore";

const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

const status = (changes: Partial<UpdateStatus>): UpdateStatus => ({
  state: "available",
  currentVersion: "1.0.0",
  availableVersion: "1.1.0",
  fileName: "kelto-1.1.0.deb",
  size: 10,
  sha256: "ab",
  notes: "",
  date: "",
  path: null,
  message: "",
  feedUrl: "https://updates.invalid/feed.json",
  signed: true,
  artifactKey: "linux-x64",
  ...changes,
});

/** Commands answer from `replies`; a held one answers when `settle` is called. */
function harness(replies: Partial<Record<keyof UpdateApi, unknown>> = {}, inShell = true) {
  const calls: string[] = [];
  const held: Array<(value: unknown) => void> = [];
  let onStatus: ((next: UpdateStatus | null) => void) | null = null;
  let onProgress: ((next: UpdateProgress) => void) | null = null;
  const answer = (name: keyof UpdateApi) => {
    calls.push(name);
    const reply = replies[name];
    if (reply === "held") return new Promise((resolve) => held.push(resolve));
    return reply instanceof Error ? Promise.reject(reply) : Promise.resolve(reply ?? null);
  };
  const api: UpdateApi = {
    updateCheck: () => answer("updateCheck") as ReturnType<UpdateApi["updateCheck"]>,
    updateStatus: () => answer("updateStatus") as ReturnType<UpdateApi["updateStatus"]>,
    updateDownload: () => answer("updateDownload") as ReturnType<UpdateApi["updateDownload"]>,
    updateInstall: () => answer("updateInstall") as ReturnType<UpdateApi["updateInstall"]>,
    updateClear: () => answer("updateClear") as ReturnType<UpdateApi["updateClear"]>,
    onUpdateStatus: async (handler) => {
      onStatus = handler;
      return () => (onStatus = null);
    },
    onUpdateProgress: async (handler) => {
      onProgress = handler;
      return () => (onProgress = null);
    },
  };
  return {
    store: createUpdateStore(api, inShell),
    calls,
    settle: (value: unknown) => held.shift()?.(value),
    pushStatus: (next: UpdateStatus | null) => onStatus?.(next),
    pushProgress: (next: UpdateProgress) => onProgress?.(next),
    listening: () => onStatus !== null && onProgress !== null,
  };
}

describe("progressPercent", () => {
  it.each([
    [0, 0, null],
    [5, 0, null],
    [1, 3, 33],
    [2, 3, 67],
    [9, 3, 100],
  ])("%i of %i is %s", (downloaded, total, percent) => {
    expect(progressPercent({ downloaded, total, state: "downloading" })).toBe(percent);
  });
});

describe("update store", () => {
  it("reads the status, follows its events while started and lets go when stopped", async () => {
    const h = harness({ updateStatus: status({}) });
    const stop = h.store.start();
    await flush();
    expect(h.store.get().status?.state).toBe("available");
    h.pushProgress({ downloaded: 1, total: 4, state: "downloading" });
    expect(h.store.get().percent).toBe(25);
    h.pushStatus(status({ state: "ready", path: "/tmp/k.deb" }));
    expect(h.store.get().status?.state).toBe("ready");
    stop();
    expect(h.listening()).toBe(false);
  });

  it("outside the shell asks nothing", async () => {
    const h = harness({}, false);
    h.store.start();
    await flush();
    expect([h.calls, h.listening()]).toEqual([[], false]);
  });

  it("a status that arrives after the stop is not taken", async () => {
    const h = harness({ updateStatus: "held" });
    h.store.start()();
    h.settle(status({}));
    await flush();
    expect(h.store.get().status).toBeNull();
  });

  it.each([
    { reply: { status: status({ state: "current" }) }, held: status({}), shown: "current" },
    { reply: new Error("offline"), held: status({ state: "error" }), shown: "error" },
    { reply: new Error("offline"), held: new Error("gone"), shown: null },
  ])("a check that answers $reply shows $shown", async ({ reply, held, shown }) => {
    const h = harness({ updateCheck: reply, updateStatus: held });
    await Promise.all([h.store.check(), h.store.check()]);
    expect(h.calls.filter((call) => call === "updateCheck")).toHaveLength(1);
    expect(h.store.get()).toMatchObject({ checking: false });
    expect(h.store.get().status?.state ?? null).toBe(shown);
  });

  it("a download clears the old progress and error, runs once, and ends with no progress", async () => {
    const h = harness({ updateDownload: "held", updateInstall: new Error("errInstall") });
    h.store.start();
    h.pushStatus(status({ state: "ready", path: "/tmp/k.deb" }));
    await h.store.install();
    expect(h.store.get().installError).toBe("errInstall");
    const done = h.store.download();
    void h.store.download();
    expect(h.store.get()).toMatchObject({ downloading: true, installError: null, percent: null });
    h.settle(status({ state: "ready", path: "/tmp/k.deb" }));
    await done;
    expect(h.calls.filter((call) => call === "updateDownload")).toHaveLength(1);
    expect(h.store.get()).toMatchObject({ downloading: false, progress: null, status: { state: "ready" } });
  });

  it.each([
    { path: null, reply: null, calls: [], installing: false, error: null },
    { path: "/tmp/k.deb", reply: "held", calls: ["updateInstall"], installing: true, error: null },
    { path: "/tmp/k.deb", reply: new Error("errInstallerMissing"), calls: ["updateInstall"], installing: false, error: "errInstallerMissing" },
  ])("install with path $path", async ({ path, reply, calls, installing, error }) => {
    const h = harness({ updateInstall: reply });
    h.store.start();
    h.pushStatus(status({ state: "ready", path }));
    h.calls.length = 0;
    void h.store.install();
    void h.store.install();
    await flush();
    expect(h.calls).toEqual(calls);
    expect(h.store.get()).toMatchObject({ installing, installError: error });
  });

  it("discarding clears the error and the status, even when the back end fails", async () => {
    const h = harness({ updateClear: new Error("no"), updateInstall: new Error("errInstall") });
    h.store.start();
    h.pushStatus(status({ state: "ready", path: "/tmp/k.deb" }));
    await h.store.install();
    expect(h.store.get().installError).toBe("errInstall");
    await h.store.clear();
    expect(h.store.get()).toMatchObject({ status: null, installError: null });
  });
});
