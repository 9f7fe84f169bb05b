import { describe, expect, it } from "vitest";
import type { ResultCardInfo } from "../../bridge/types";
import { lookupText } from "../../i18n/lookupText";
import { manualTimers } from "../../page/manualTimers";
import { createResultCardStore, LEAVE_CLOSE_MS, TICK_MS } from "./resultCardStore";

const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

const image: ResultCardInfo = { path: "/home/kelto/Pictures/shot.png", name: "shot.png", kind: "image", ttlMs: 8000 };
const video: ResultCardInfo = { path: "/home/kelto/Videos/clip.mp4", name: "clip.mp4", kind: "video", ttlMs: 8000 };

/** A card over a recording clipboard and back end; `fail` names the commands that fail, with what. */
function harness(info: ResultCardInfo | null, fail: Record<string, unknown> = {}) {
  const clock = manualTimers();
  let now = 0;
  const advance = (ms: number) => {
    // The clock moves with the timers, one tick at a time, as the page's does.
    for (let left = ms; left > 0; left -= Math.min(left, TICK_MS)) {
      const step = Math.min(left, TICK_MS);
      now += step;
      clock.advance(step);
    }
  };
  const calls: string[] = [];
  let closed = 0;
  const command =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push(`${name} ${JSON.stringify(args)}`);
      return (name in fail ? Promise.reject(fail[name]) : Promise.resolve()) as Promise<never>;
    };
  const store = createResultCardStore({
    info,
    api: { pinImage: command("pinImage"), revealFile: command("revealFile"), openInEditor: command("openInEditor") },
    writeClipboardImage: command("writeClipboardImage"),
    writeClipboardText: command("writeClipboardText"),
    emitTo: command("emitTo"),
    close: () => void (closed += 1),
    timers: clock.timers,
    clock: () => now,
    t: (key, values) => lookupText("en", key, values),
  });
  return { store, calls, clock, advance, closed: () => closed };
}

describe("result card store", () => {
  it.each([
    ["the back end's time to live", image, 8000],
    ["a shorter one", { ...image, ttlMs: 3000 }, 3000],
    ["none: at the first tick", { ...image, ttlMs: 0 }, TICK_MS],
    ["no info: the default", null, 8000],
  ] as const)("closes by its fuse after %s", (_name, info, closesAt) => {
    const h = harness(info);
    h.store.start();
    h.advance(closesAt - TICK_MS);
    expect(h.closed()).toBe(0);
    h.advance(TICK_MS);
    expect(h.closed()).toBe(1);
    expect(h.store.get().remaining).toBe(0);
    h.advance(10_000);
    expect(h.closed()).toBe(1);
    expect(h.clock.pending).toBe(0);
  });

  it("empties the fuse as time passes, hovered or not, and closes 2.5 s after the pointer leaves", () => {
    const h = harness({ ...image, ttlMs: 20_000 });
    h.store.start();
    h.store.pointerEntered();
    h.advance(2000);
    expect(h.store.get().remaining).toBe(18_000);
    h.store.pointerLeft();
    h.advance(1000);
    h.store.pointerEntered();
    h.advance(LEAVE_CLOSE_MS);
    expect(h.closed()).toBe(0);
    h.store.pointerLeft();
    h.store.pointerLeft();
    h.advance(LEAVE_CLOSE_MS - TICK_MS);
    expect(h.closed()).toBe(0);
    h.advance(TICK_MS);
    expect(h.closed()).toBe(1);
  });

  it.each([
    ["an image as an image", image, {}, "writeClipboardImage", "Copied"],
    ["a recording's path as text", video, {}, "writeClipboardText", "Copied"],
    ["and shows a failure looked up", image, { writeClipboardImage: "errNoSelection" }, "writeClipboardImage", "Select an area first."],
  ] as const)("copies %s and stays open", async (_name, info, fail, expected, message) => {
    const h = harness(info, fail);
    h.store.copy();
    h.store.copy();
    await flush();
    expect(h.calls).toEqual([`${expected} ${JSON.stringify([info.path])}`, `${expected} ${JSON.stringify([info.path])}`]);
    expect(h.store.get().message).toBe(message);
    expect(h.closed()).toBe(0);
  });

  it.each([
    ["pin", "pinImage"],
    ["reveal", "revealFile"],
    ["edit", "openInEditor"],
  ] as const)("%s closes once the back end took it, and stays open when it fails", async (action, command) => {
    const ok = harness(image);
    ok.store[action]();
    await flush();
    expect(ok.calls).toEqual([`${command} ${JSON.stringify([image.path])}`]);
    expect(ok.closed()).toBe(1);
    const failing = harness(image, { [command]: "gone" });
    failing.store[action]();
    await flush();
    expect(failing.closed()).toBe(0);
    expect(failing.store.get().message).toBeNull();
  });

  it("sends to the home window's share panel and closes without waiting", () => {
    const h = harness(image);
    h.store.send();
    expect(h.calls).toEqual([`emitTo ${JSON.stringify(["main", "app://send-files", { paths: [image.path] }])}`]);
    expect(h.closed()).toBe(1);
  });

  it("puts out the fuse and a pending leave when stopped", () => {
    const h = harness(image);
    const stop = h.store.start();
    h.store.pointerLeft();
    expect(h.clock.pending).toBe(2);
    stop();
    expect(h.clock.pending).toBe(0);
    h.advance(10_000);
    expect(h.closed()).toBe(0);
  });
});
