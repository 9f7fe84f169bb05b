import { describe, expect, it } from "vitest";
import type { PinnedImage } from "../../bridge/types";
import { createPinStore, SAMPLE_PICTURE, type PinApi } from "./pinStore";
import { manualEvents } from "../../page/manualEvents";

const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

const pin = (id: number, dataUrl = `data:image/jpeg;base64,P${id}`): PinnedImage => ({
  id,
  path: `/home/u/pin-${id}.png`,
  dataUrl,
  width: 10,
  height: 10,
});

/**
 * A pin store over a recording back end. Pictures whose data URL ends in "bad" fail to decode;
 * `hold` keeps decodes waiting until `decodes` are settled by hand. Paints wait for `paint()`.
 */
function harness(options: { inShell?: boolean; stored?: PinnedImage | null; failures?: Record<string, unknown>; hold?: boolean; zoom?: boolean } = {}) {
  const calls: string[] = [];
  const failures = options.failures ?? {};
  let stored = options.stored ?? null;
  const answer = (name: string, args: unknown[], value: unknown = null) => {
    calls.push(args.length > 0 ? `${name} ${JSON.stringify(args)}` : name);
    return name in failures ? Promise.reject(failures[name]) : Promise.resolve(value);
  };
  const api: PinApi = {
    getPinnedImage: () => answer("getPinnedImage", [], stored) as Promise<PinnedImage | null>,
    pinReady: (id) => answer("pinReady", [id]) as Promise<null>,
    zoomPin: () => answer("zoomPin", [], options.zoom ?? true) as Promise<boolean>,
    closePin: () => answer("closePin", []) as Promise<null>,
  };
  const events = manualEvents();
  const { handlers } = events;
  const decodes: Array<{ src: string; done: () => void }> = [];
  const paints: Array<() => void> = [];
  const windowListeners = { focus: new Set<() => void>(), visible: new Set<() => void>() };
  const store = createPinStore({
    inShell: options.inShell ?? true,
    api,
    listen: events.listen,
    writeClipboardImage: (path) => answer("writeClipboardImage", [path]) as Promise<void>,
    decode: (src) =>
      new Promise((resolve, reject) => {
        calls.push(`decode ${src}`);
        const done = () => (src.endsWith("bad") ? reject(new Error("undecodable")) : resolve());
        if (options.hold) decodes.push({ src, done });
        else done();
      }),
    afterPaint: (then) => void paints.push(then),
    onFocus: (listener) => {
      windowListeners.focus.add(listener);
      return () => windowListeners.focus.delete(listener);
    },
    onVisible: (listener) => {
      windowListeners.visible.add(listener);
      return () => windowListeners.visible.delete(listener);
    },
    translate: (key) => `<${key}>`,
    initialPath: null,
  });
  return {
    store,
    calls,
    handlers,
    decodes,
    windowListeners,
    setStored: (next: PinnedImage | null) => (stored = next),
    show: (next: PinnedImage | null) => events.emit("pin://show", next),
    paint: () => paints.splice(0).forEach((then) => then()),
    focus: () => windowListeners.focus.forEach((listener) => listener()),
    ready: () => calls.filter((call) => call.startsWith("pinReady")),
  };
}

describe("pin view state", () => {
  it("shows the stored pin once listening, answers ready after the paint, and a refocus changes nothing", async () => {
    const h = harness({ stored: pin(4) });
    h.store.start();
    await flush();
    expect(h.store.get()).toEqual({ picture: pin(4).dataUrl, error: null, zoomed: false });
    expect(h.ready()).toEqual([]);
    h.paint();
    await flush();
    expect(h.ready()).toEqual(["pinReady [4]"]);
    h.focus();
    h.windowListeners.visible.forEach((listener) => listener());
    await flush();
    expect(h.calls.filter((call) => call === "getPinnedImage")).toHaveLength(3);
    expect(h.calls.filter((call) => call.startsWith("decode"))).toHaveLength(1);
    h.paint();
    expect(h.ready()).toEqual(["pinReady [4]"]);
  });

  it("ignores an older pin arriving after a newer one, and a pin being decoded is not decoded twice", async () => {
    const h = harness({ hold: true });
    h.store.start();
    await flush();
    h.show(pin(3));
    h.show(pin(2));
    h.show(pin(3));
    expect(h.decodes.map((decode) => decode.src)).toEqual([pin(3).dataUrl]);
    h.decodes[0].done();
    await flush();
    h.paint();
    await flush();
    expect(h.store.get().picture).toBe(pin(3).dataUrl);
    expect(h.ready()).toEqual(["pinReady [3]"]);
  });

  it.each([
    ["before any pin: the placeholder stays", [], null],
    ["after a pin: the picture stays", [pin(1)], pin(1).dataUrl],
  ])("a null pin %s", async (_name, before, picture) => {
    const h = harness();
    h.store.start();
    await flush();
    before.forEach(h.show);
    await flush();
    h.show(null);
    expect(h.store.get().picture).toBe(picture);
  });

  it("a picture that cannot be decoded shows why and answers ready at once; the next one clears it", async () => {
    const h = harness();
    h.store.start();
    await flush();
    h.show(pin(5, "data:bad"));
    await flush();
    expect(h.store.get().error).toBe("<pinLoadFailed>");
    expect(h.ready()).toEqual(["pinReady [5]"]);
    h.show(pin(6));
    await flush();
    expect(h.store.get()).toMatchObject({ picture: pin(6).dataUrl, error: null });
  });

  it("a failing refresh shows its text and answers ready with null", async () => {
    const h = harness({ failures: { getPinnedImage: "poisoned lock" } });
    h.store.start();
    await flush();
    expect(h.store.get().error).toBe("<poisoned lock>");
    expect(h.ready()).toEqual(["pinReady [null]"]);
  });

  it("zooms by the reply, keeps the flag on a failure, and a new pin starts fitted", async () => {
    const h = harness({ stored: pin(1) });
    h.store.start();
    await flush();
    h.store.zoom();
    await flush();
    expect(h.store.get().zoomed).toBe(true);
    h.show(pin(2));
    expect(h.store.get().zoomed).toBe(false);

    const failing = harness({ failures: { zoomPin: "Nothing is pinned." } });
    failing.store.start();
    failing.store.zoom();
    await flush();
    expect(failing.store.get()).toMatchObject({ zoomed: false, error: null });
  });

  it("copies the pinned file, not the picture, and nothing before a pin", async () => {
    const h = harness();
    h.store.start();
    await flush();
    h.store.copy();
    h.show(pin(7));
    h.store.copy();
    await flush();
    expect(h.calls.filter((call) => call.startsWith("writeClipboardImage"))).toEqual(['writeClipboardImage ["/home/u/pin-7.png"]']);
  });

  it("after the view went away nothing changes and nothing is heard", async () => {
    const h = harness({ hold: true });
    const stop = h.store.start();
    await flush();
    h.show(pin(8));
    stop();
    h.decodes[0].done();
    await flush();
    h.paint();
    await flush();
    expect(h.store.get().picture).toBeNull();
    expect(h.ready()).toEqual([]);
    expect(h.handlers.size).toBe(0);
    expect(h.windowListeners.focus.size + h.windowListeners.visible.size).toBe(0);
  });

  it("outside the shell shows the sample and asks for nothing", async () => {
    const h = harness({ inShell: false });
    h.store.start();
    await flush();
    expect(h.store.get().picture).toBe(SAMPLE_PICTURE);
    expect(h.calls).toEqual([]);
    expect(h.handlers.size).toBe(0);
  });
});
