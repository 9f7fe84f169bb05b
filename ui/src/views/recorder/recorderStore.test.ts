import { describe, expect, it } from "vitest";
import type { RecordingSession } from "../../bridge/types";
import { lookupText } from "../../i18n/lookupText";
import { manualEvents } from "../../page/manualEvents";
import { manualTimers } from "../../page/manualTimers";
import { createRecorderStore, TICK_MS, type RecorderDeps } from "./recorderStore";
import { elapsedText } from "./recorderTime";

const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((ok, fail) => ([resolve, reject] = [ok, fail]));
  return { promise, resolve, reject };
}

/** A recorder store whose page clock is the manual timers' own; `status` answers recording_status. */
function harness(options: { inShell?: boolean; status?: Promise<RecordingSession | null> } = {}) {
  const clock = manualTimers();
  let now = 1_000_000;
  const advance = (ms: number) => {
    now += ms;
    clock.advance(ms);
  };
  const calls: string[] = [];
  const stops: Array<ReturnType<typeof deferred<RecordingSession | null>>> = [];
  const events = manualEvents();
  const { handlers } = events;
  const api: RecorderDeps["api"] = {
    recordingStatus: () => {
      calls.push("recordingStatus");
      return options.status ?? Promise.resolve(null);
    },
    stopRecording: () => {
      calls.push("stopRecording");
      const stop = deferred<RecordingSession | null>();
      stops.push(stop);
      return stop.promise;
    },
  };
  const store = createRecorderStore({
    inShell: options.inShell ?? true,
    api,
    listen: events.listen,
    timers: clock.timers,
    clock: () => now,
    t: (key, values) => lookupText("en", key, values),
  });
  const shown = () => elapsedText(store.get().session, store.get().now);
  const started = (session: RecordingSession) => events.emit("recording://started", session);
  return { store, calls, stops, handlers, clock, advance, shown, started };
}

describe("recorder store", () => {
  it("shows a running recording at once and counts in half-second steps", async () => {
    const h = harness({ status: Promise.resolve({ output: "/tmp/a.mp4", startedAt: 1_000_000 - 3_599_000 }) });
    h.store.start();
    await flush();
    expect(h.shown()).toBe("59:59");
    h.advance(TICK_MS - 1);
    expect(h.shown()).toBe("59:59");
    h.advance(1);
    expect(h.shown()).toBe("59:59");
    h.advance(TICK_MS);
    expect(h.shown()).toBe("01:00:00");
  });

  it("never shows a time ahead of the page's clock, and without a recording reads 00:00", async () => {
    const h = harness({ status: Promise.resolve({ output: "/tmp/a.mp4", startedAt: 1_000_000 + 5_000 }) });
    h.store.start();
    await flush();
    expect(h.shown()).toBe("00:00");
    const idle = harness({ status: Promise.reject(new Error("poisoned lock: another task failed inside")) });
    idle.store.start();
    await flush();
    expect(idle.store.get().session).toBeNull();
    expect(idle.shown()).toBe("00:00");
  });

  it("shows a failed stop, ignores a second press meanwhile, and a new recording clears the error", async () => {
    const h = harness();
    h.store.start();
    await flush();
    h.store.stop();
    h.store.stop();
    expect(h.store.get()).toMatchObject({ stopping: true, error: null });
    h.stops[0].reject("No video was saved.");
    await flush();
    expect(h.store.get()).toMatchObject({ stopping: false, error: "No video was saved." });
    h.advance(10_000);
    h.started({ output: "/tmp/b.mp4", startedAt: 1_000_000 + 10_000 - 2_000 });
    expect(h.store.get()).toMatchObject({ error: null, stopping: false });
    expect(h.shown()).toBe("00:02");
    h.store.stop();
    h.stops[1].resolve(null);
    await flush();
    expect(h.store.get()).toMatchObject({ stopping: false, error: null });
    expect(h.calls).toEqual(["recordingStatus", "stopRecording", "stopRecording"]);
  });

  it("looks a failure's key up, outside the shell asks nothing, and stops ticking when stopped", async () => {
    const h = harness({ inShell: false });
    const stop = h.store.start();
    expect(h.calls).toEqual([]);
    expect(h.handlers.size).toBe(0);
    h.store.stop();
    h.stops[0].reject("errNoSelection");
    await flush();
    expect(h.store.get().error).toBe("Select an area first.");
    expect(h.clock.pending).toBe(1);
    stop();
    expect(h.clock.pending).toBe(0);
  });
});
