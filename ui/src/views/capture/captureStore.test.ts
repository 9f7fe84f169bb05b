import { describe, expect, it } from "vitest";
import type { CaptureSession, RecordingCapabilities } from "../../bridge/types";
import { lookupText, toastDurations } from "../../i18n/lookupText";
import { manualEvents } from "../../page/manualEvents";
import { manualTimers } from "../../page/manualTimers";
import { createCaptureStore, SAMPLE_BUSY_MS, SAMPLE_SESSION, selectionOf, type CaptureApi } from "./captureStore";

const t = (key: string, values?: Record<string, string | number>) => lookupText("en", key, values);
const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

const screenshot: CaptureSession = {
  mode: "screenshot",
  source: { path: "/tmp/monitor.png", width: 2000, height: 1600, monitorX: 0, monitorY: 0, scaleFactor: 2 },
};
const recording: CaptureSession = { ...screenshot, mode: "recording" };

type Reply = { value?: unknown; failure?: unknown; later?: boolean };

// What the back end answers unless a test says otherwise.
const defaults: Partial<Record<keyof CaptureApi, unknown>> = { recordingCapabilities: { audio: false, fps: true } };

/** A capture store over a 1000 × 800 stage and a recording back end; `replies` sets what each command answers. */
function harness(options: { inShell?: boolean; replies?: Partial<Record<keyof CaptureApi, Reply>> } = {}) {
  const calls: string[] = [];
  const held: Array<{ name: string; resolve: (value: unknown) => void; reject: (failure: unknown) => void }> = [];
  const replies = options.replies ?? {};
  const command =
    (name: keyof CaptureApi) =>
    (...args: unknown[]) => {
      calls.push(args.length > 0 ? `${name} ${JSON.stringify(args)}` : name);
      const reply = replies[name] ?? { value: defaults[name] ?? null };
      if (reply.later) return new Promise((resolve, reject) => void held.push({ name, resolve, reject }));
      return reply.failure !== undefined ? Promise.reject(reply.failure) : Promise.resolve(reply.value ?? null);
    };
  const api = new Proxy({}, { get: (_, name: keyof CaptureApi) => command(name) }) as CaptureApi;
  const events = manualEvents();
  const { handlers } = events;
  const clock = manualTimers();
  const store = createCaptureStore({
    inShell: options.inShell ?? true,
    api,
    listen: events.listen,
    timers: clock.timers,
    t,
    stageSize: () => ({ width: 1000, height: 800 }),
  });
  return {
    store,
    calls,
    clock,
    handlers,
    ready: (session: CaptureSession) => events.emit("capture://ready", session),
    settle(name: string, outcome: Reply) {
      const index = held.findIndex((waiting) => waiting.name === name);
      if (index < 0) throw new Error(`${name} is not waiting`);
      const [waiting] = held.splice(index, 1);
      if (outcome.failure !== undefined) waiting.reject(outcome.failure);
      else waiting.resolve(outcome.value ?? null);
    },
  };
}

/** A store in the shell with `session` shown and nothing else asked yet. */
async function shown(session: CaptureSession = screenshot, replies: Partial<Record<keyof CaptureApi, Reply>> = {}) {
  const h = harness({ replies: { getCaptureSession: { value: session }, ...replies } });
  h.store.start();
  await flush();
  h.calls.length = 0;
  return h;
}

/** Drags from (100, 100) to (299, 259) on the stage as a mouse does it: pointer and mouse events in turn. */
function drag(h: ReturnType<typeof harness>, to = { x: 299, y: 259 }) {
  h.store.press(0, { x: 100, y: 100 });
  h.store.button(0);
  h.store.move({ x: 150, y: 150 });
  h.store.release(to);
  h.store.button(0);
}

const dragged = { x: 0.1, y: 0.125, width: 0.2, height: 0.2 };
const crop = (rect: object) => `captureCrop ${JSON.stringify([rect])}`;

describe("capture store: start and sessions", () => {
  it("loads the session and the capabilities once and hears new sessions", async () => {
    const capabilities: RecordingCapabilities = { audio: false, fps: true };
    const h = harness({ replies: { getCaptureSession: { value: screenshot }, recordingCapabilities: { value: capabilities } } });
    expect(h.store.get().session).toBeNull();
    h.store.start();
    await flush();
    expect(h.calls).toEqual(["getCaptureSession", "recordingCapabilities"]);
    expect(h.store.get().session).toEqual(screenshot);
    expect(h.store.get().capabilities).toEqual(capabilities);
    expect([...h.handlers.keys()]).toEqual(["capture://ready"]);
  });

  it("keeps loading and the default capabilities when both commands fail or find nothing", async () => {
    const h = harness({ replies: { getCaptureSession: { value: null }, recordingCapabilities: { failure: "broken" } } });
    h.store.start();
    await flush();
    expect(h.store.get().session).toBeNull();
    expect(h.store.get().capabilities).toEqual({ audio: true, fps: false });
    h.ready(recording);
    expect(h.store.get().session).toEqual(recording);
  });

  it("starts each session afresh but keeps the frame rate and the toolbar's width", async () => {
    const h = await shown(recording, { startRecording: { failure: "errNoSelection" } });
    h.store.toggleAudio();
    h.store.stepFrameRate();
    h.store.toolbarMeasured(311);
    drag(h);
    h.store.key("Enter");
    await flush();
    expect(h.store.get().status).toBe("Select an area first.");
    h.ready(screenshot);
    expect(h.store.get()).toMatchObject({
      session: screenshot,
      start: null,
      current: null,
      dragging: false,
      busy: false,
      audioOn: false,
      status: null,
      frameRate: 15,
      toolbarWidth: 311,
    });
    // The failure's pending clear went with the old session, so it cannot cut a new status short.
    expect(h.clock.pending).toBe(0);
  });

  it("outside the shell shows the sample, calls nothing and confirms for a moment", () => {
    const h = harness({ inShell: false });
    h.store.start();
    expect(h.store.get().session).toBe(SAMPLE_SESSION);
    drag(h);
    h.store.confirm();
    expect(h.store.get()).toMatchObject({ busy: true, status: "Confirm 200 × 160" });
    h.store.key("Escape");
    expect(h.store.get().status).toBe("Confirm 200 × 160");
    h.clock.advance(SAMPLE_BUSY_MS);
    expect(h.store.get()).toMatchObject({ busy: false, status: null });
    h.store.cancel();
    expect(h.store.get().status).toBe("Cancel");
    expect(h.calls).toEqual([]);
    expect(h.handlers.size).toBe(0);
  });

  it("stops listening and drops its timers when stopped", async () => {
    const h = harness({ replies: { getCaptureSession: { value: screenshot } } });
    const stop = h.store.start();
    await flush();
    h.store.confirm();
    expect(h.clock.pending).toBe(1);
    stop();
    expect(h.handlers.size).toBe(0);
    expect(h.clock.pending).toBe(0);
  });
});

describe("capture store: pointer and keys", () => {
  // Event orders as the page may get them. "button" is a primary mousedown or mouseup heard on the
  // window; the shell's Enter carries the number of such events it had passed on before the key.
  // "sent" marks the event after which the command has gone out, and not before it.
  type Step =
    | ["press", number, number, number?]
    | ["move", number, number]
    | ["release", number, number]
    | ["cancel"]
    | ["button", number]
    | ["key", string, number?]
    | ["sent"];
  const press: Step[] = [["press", 100, 100], ["button", 0]];
  const release: Step[] = [["release", 299, 259], ["button", 0]];
  const sent: Step = ["sent"];
  it.each<[string, Step[], string[]]>([
    ["Enter after the release", [...press, ["move", 150, 150], ...release, ["key", "Enter", 2], sent], [crop(dragged)]],
    ["Enter from the page's own keys after the release", [...press, ...release, ["key", "Enter"], sent], [crop(dragged)]],
    [
      "the shell's Enter before any of the drag's button events",
      [["key", "Enter", 2], ...press, ["move", 150, 150], ["release", 299, 259], ["button", 0], sent],
      [crop(dragged)],
    ],
    [
      "the shell's Enter during the press, before the press's own events",
      [["key", "Enter", 1], ...press, ["move", 150, 150], ["release", 299, 259], sent, ["button", 0]],
      [crop(dragged)],
    ],
    [
      "the shell's Enter before the release's events arrive",
      [...press, ["move", 150, 150], ["key", "Enter", 2], ["move", 299, 259], ["release", 299, 259], ["button", 0], sent],
      [crop(dragged)],
    ],
    [
      "Enter during the press waits for its release and its mouseup",
      [...press, ["move", 150, 150], ["key", "Enter"], ["move", 299, 259], ["release", 299, 259], ["button", 0], sent],
      [crop(dragged)],
    ],
    [
      "Enter during a press that the pointer's cancel ends waits for the mouseup",
      [...press, ["move", 299, 259], ["key", "Enter"], ["cancel"], ["button", 0], sent],
      [crop(dragged)],
    ],
    [
      "the released press's mouseup still to come",
      [...press, ["move", 150, 150], ["release", 299, 259], ["key", "Enter", 2], ["button", 0], sent],
      [crop(dragged)],
    ],
    ["other buttons are not counted", [...press, ["button", 2], ...release, ["key", "Enter", 2], sent], [crop(dragged)]],
    [
      "a press ended by a pointer cancel keeps its points",
      [...press, ["move", 299, 259], ["cancel"], ["button", 0], ["key", "Enter", 2], sent],
      [crop(dragged)],
    ],
    [
      "Enter after a second drag takes the second rectangle",
      [...press, ...release, ["press", 500, 400], ["button", 0], ["release", 599, 479], ["button", 0], ["key", "Enter", 4]],
      [crop({ x: 0.5, y: 0.5, width: 0.1, height: 0.1 })],
    ],
    ["Escape drops a waiting Enter", [["key", "Enter", 2], ["key", "Escape"], sent, ...press, ...release], ["cancelCapture"]],
    ["Enter waiting for events that never come does nothing", [...press, ...release, ["key", "Enter", 3]], []],
    ["a secondary press draws nothing", [["press", 100, 100, 2], ["button", 2], ["release", 299, 259], ["key", "Enter"]], []],
  ])("%s", async (_name, steps, expected) => {
    const h = await shown();
    let before = 0;
    for (const step of steps) {
      if (step[0] === "sent") {
        expect(before).toBe(0);
        expect(h.calls).toEqual(expected);
        continue;
      }
      before = h.calls.length;
      if (step[0] === "press") h.store.press(step[3] ?? 0, { x: step[1], y: step[2] });
      else if (step[0] === "move") h.store.move({ x: step[1], y: step[2] });
      else if (step[0] === "release") h.store.release({ x: step[1], y: step[2] });
      else if (step[0] === "cancel") h.store.release(null);
      else if (step[0] === "button") h.store.button(step[1]);
      else h.store.key(step[1], step[2]);
    }
    expect(h.calls).toEqual(expected);
  });

  it("follows the pointer only while the press lasts", async () => {
    const h = await shown();
    expect(h.store.press(0, { x: 10, y: 20 })).toBe(true);
    expect(h.store.get()).toMatchObject({ start: { x: 10, y: 20 }, current: { x: 10, y: 20 }, dragging: true });
    h.store.move({ x: 40, y: 60 });
    h.store.release({ x: 50, y: 70 });
    h.store.move({ x: 900, y: 700 });
    expect(h.store.get()).toMatchObject({ start: { x: 10, y: 20 }, current: { x: 50, y: 70 }, dragging: false });
    expect(selectionOf(h.store.get(), 1000, 800)).toMatchObject({ left: 10, top: 20, width: 41, height: 51 });
    expect(h.store.press(1, { x: 500, y: 500 })).toBe(false);
    expect(h.store.get().start).toEqual({ x: 10, y: 20 });
  });
});

describe("capture store: confirm and cancel", () => {
  it.each([
    ["no selection", null, null],
    ["a press without movement", { x: 100, y: 100 }, { x: 100, y: 100 }],
    ["7 wide and 300 high", { x: 100, y: 100 }, { x: 106, y: 399 }],
  ])("refuses %s with the hint, for its time", async (_name, from, to) => {
    const h = await shown();
    if (from && to) {
      h.store.press(0, from);
      h.store.release(to);
    }
    h.store.confirm();
    expect(h.store.get()).toMatchObject({ busy: false, status: "Drag to select an area" });
    h.clock.advance(toastDurations.hint - 1);
    expect(h.store.get().status).toBe("Drag to select an area");
    h.clock.advance(1);
    expect(h.store.get().status).toBeNull();
    expect(h.calls).toEqual([]);
  });

  it("records with the options the capabilities allow and stays busy on success", async () => {
    const h = await shown(recording, { startRecording: { later: true } });
    h.store.stepFrameRate();
    h.store.stepFrameRate();
    drag(h);
    h.store.confirm();
    expect(h.store.get()).toMatchObject({ busy: true, status: "Processing…" });
    h.store.confirm();
    h.store.key("Enter");
    h.store.key("Escape");
    expect(h.store.press(0, { x: 5, y: 5 })).toBe(false);
    h.settle("startRecording", { value: "/tmp/out.mp4" });
    await flush();
    expect(h.calls).toEqual([`startRecording ${JSON.stringify([dragged, { audio: false, fps: 24 }])}`]);
    expect(h.store.get()).toMatchObject({ busy: true, start: { x: 100, y: 100 } });
  });

  it("sends the audio toggle without a frame rate under the default capabilities", async () => {
    const h = await shown(recording, { recordingCapabilities: { failure: "broken" } });
    h.store.toggleAudio();
    drag(h);
    h.store.confirm();
    expect(h.calls).toEqual([`startRecording ${JSON.stringify([dragged, { audio: true }])}`]);
  });

  it("shows a failure for its time, keeps the selection, and cancels after it", async () => {
    const h = await shown(screenshot, { captureCrop: { failure: "Could not read the screenshot: gone" } });
    drag(h);
    h.store.confirm();
    await flush();
    expect(h.store.get()).toMatchObject({ busy: false, status: "Could not read the screenshot: gone", current: { x: 299, y: 259 } });
    h.clock.advance(toastDurations.error - 1);
    expect(h.store.get().status).toBe("Could not read the screenshot: gone");
    h.clock.advance(1);
    expect(h.store.get().status).toBeNull();
    h.store.key("Escape");
    expect(h.calls).toEqual([crop(dragged), "cancelCapture"]);
  });

  it("ignores a failing cancel and leaves its own state until the next session", async () => {
    const h = await shown(screenshot, { cancelCapture: { failure: "gone" } });
    drag(h);
    const before = h.store.get();
    h.store.cancel();
    await flush();
    expect(h.store.get()).toBe(before);
  });
});

describe("capture store: toolbar", () => {
  it("steps the frame rate and takes a new toolbar width only when it really differs", async () => {
    const h = await shown(recording);
    const rates = [h.store.get().frameRate];
    for (let i = 0; i < 3; i++) {
      h.store.stepFrameRate();
      rates.push(h.store.get().frameRate);
    }
    expect(rates).toEqual([30, 15, 24, 30]);
    h.store.toolbarMeasured(260.4);
    h.store.toolbarMeasured(0);
    expect(h.store.get().toolbarWidth).toBe(260);
    h.store.toolbarMeasured(244);
    expect(h.store.get().toolbarWidth).toBe(244);
  });
});
