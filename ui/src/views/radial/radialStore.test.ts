import { describe, expect, it } from "vitest";
import type { DragDropEvent, Unlisten } from "../../bridge/shell";
import type { FileActionOutcome, FileInfo, RadialContext, RadialMode } from "../../bridge/types";
import { lookupText } from "../../i18n/lookupText";
import { labelPoint, ring } from "./radialModel";
import { createRadialStore, shownWedges, type RadialApi, type RadialDeps, type RadialState } from "./radialStore";
import { fileInfoOf } from "./testFiles";

const t = (key: string, values?: Record<string, string | number>) => lookupText("en", key, values);

const info = fileInfoOf;

const png = info("sunset.png", "image");
const pdf = info("book.pdf", "pdf");
const zip = info("notes.zip", "other");
const doc = info("old.doc", "document");
const mp4 = info("clip.mp4", "video");

/** The back end's inspection of the files above; any other path is of kind "other". */
const inspected = (path: string): FileInfo =>
  [png, pdf, zip, doc, mp4].find((file) => file.path === path) ?? info(path.slice(path.lastIndexOf("/") + 1), "other");

function context(fileInfo: FileInfo[], mode: string, dragging = false): RadialContext {
  return { files: fileInfo.map((file) => file.path), fileInfo, mode: mode as RadialMode, dragging };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((ok, fail) => [resolve, reject] = [ok, fail]);
  return { promise, resolve, reject };
}

/** Lets every settled promise run its continuations; the store's awaits are all promise-based. */
const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

/** Timers that fire only when the test moves the clock. */
function manualClock() {
  let now = 0;
  let next = 0;
  const due = new Map<number, { at: number; work: () => void }>();
  return {
    timers: {
      set(work: () => void, ms: number) {
        due.set(++next, { at: now + ms, work });
        return next;
      },
      clear(handle: unknown) {
        due.delete(handle as number);
      },
    },
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const first = [...due.entries()].filter(([, timer]) => timer.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!first) break;
        due.delete(first[0]);
        now = first[1].at;
        first[1].work();
      }
      now = end;
    },
    pending: () => due.size,
  };
}

type Call = { command: string; args: unknown[] };
type Replies = { [K in keyof RadialApi]?: (...args: Parameters<RadialApi[K]>) => ReturnType<RadialApi[K]> };

const saved: FileActionOutcome = { outputs: ["/home/kelto/out.png"], message: "outcomeSaved" };

interface SessionOptions {
  replies?: Replies;
  inShell?: boolean;
  search?: string;
  nativeDrag?: boolean;
  pixelRatio?: number;
  recognizePdf?: RadialDeps["recognizePdf"];
}

/** A started store on fake commands, events and timers, with what it asked for recorded. */
async function session(options: SessionOptions = {}) {
  const clock = manualClock();
  const calls: Call[] = [];
  const handlers = new Map<string, Set<(event: { payload: unknown }) => void>>();
  const dragHandlers = new Set<(event: DragDropEvent) => void>();
  const replies: Replies = {
    getWedgeOrders: async () => ({}),
    getRadialContext: async () => null,
    hideRadial: async () => null,
    inspectFiles: async (paths) => paths.map(inspected),
    performFileAction: async () => saved,
    openInEditor: async () => null,
    ...options.replies,
  };
  const record =
    <K extends keyof RadialApi>(command: K) =>
    (...args: unknown[]) => {
      calls.push({ command, args });
      return (replies[command] as unknown as (...a: unknown[]) => Promise<unknown>)(...args);
    };
  const api = Object.fromEntries(Object.keys(replies).map((command) => [command, record(command as keyof RadialApi)])) as unknown as RadialApi;
  const deps: RadialDeps = {
    api,
    recognizePdf: options.recognizePdf ?? (async () => "/home/kelto/book (OCR).txt"),
    async listen<T>(name: string, handler: (event: { payload: T }) => void): Promise<Unlisten> {
      const set = handlers.get(name) ?? new Set();
      handlers.set(name, set);
      const own = handler as (event: { payload: unknown }) => void;
      set.add(own);
      return () => set.delete(own);
    },
    subscribeDragDrop:
      options.nativeDrag === false
        ? null
        : async (handler) => {
            dragHandlers.add(handler);
            return () => dragHandlers.delete(handler);
          },
    timers: clock.timers,
    nextPaint: async () => undefined,
    t,
    pixelRatio: () => options.pixelRatio ?? 1,
    inShell: options.inShell ?? true,
    search: options.search ?? "",
  };
  const store = createRadialStore(deps);
  let changes = 0;
  store.subscribe(() => changes++);
  const stop = store.start();
  await flush();
  const live = (name: string) => handlers.get(name)?.size ?? 0;
  return {
    store,
    stop,
    clock,
    calls,
    state: (): RadialState => store.getState(),
    ids: () => shownWedges(store.getState(), t).map((wedge) => wedge.id),
    changes: () => changes,
    live,
    liveDrags: () => dragHandlers.size,
    callsOf: (command: keyof RadialApi) => calls.filter((call) => call.command === command).map((call) => call.args),
    hides: () => calls.filter((call) => call.command === "hideRadial").length,
    async emit(name: string, payload: unknown = null) {
      handlers.get(name)?.forEach((handler) => handler({ payload }));
      await flush();
    },
    async drag(event: DragDropEvent) {
      dragHandlers.forEach((handler) => handler(event));
      await flush();
    },
    async show(shown: RadialContext) {
      handlers.get("radial://show")?.forEach((handler) => handler({ payload: shown }));
      await flush();
    },
  };
}

type Session = Awaited<ReturnType<typeof session>>;

const events = ["radial://show", "radial://mode", "radial://dragend", "radial://move", "radial://drop"];
const at = (i: number, n: number) => labelPoint(i, n);
const centre = { x: ring.centre, y: ring.centre };
const gesture = (mode = "formats") => context([], mode, true);

async function chooseId(s: Session, id: string) {
  const index = s.ids().indexOf(id);
  expect(index).toBeGreaterThanOrEqual(0);
  s.store.choose(index);
  await flush();
}

describe("the ring's start", () => {
  it("reads the orders, then the stored context, then listens to the back end and the native drags", async () => {
    const s = await session({
      replies: {
        getWedgeOrders: async () => ({ "image/tools": ["cutout", "crop"] }),
        getRadialContext: async () => context([png], "tools"),
      },
    });
    expect(s.calls.map((call) => call.command)).toEqual(["getWedgeOrders", "getRadialContext"]);
    expect(s.ids()).toEqual(["cutout", "crop", "rotate", "flip", "grayscale", "resizeHalf", "compress", "metadata", "send"]);
    expect(events.map(s.live)).toEqual([1, 1, 1, 1, 1]);
    expect(s.liveDrags()).toBe(1);
  });

  const waiting = { orders: {}, mode: "actions", files: null };
  const loads: Array<[string, Replies, { orders: object; mode: string; files: number | null }]> = [
    [
      "failed orders keep the defaults",
      { getWedgeOrders: () => Promise.reject("no settings"), getRadialContext: async () => context([png], "tools") },
      { orders: {}, mode: "tools", files: 1 },
    ],
    ["orders that are no object are not taken", { getWedgeOrders: async () => null as never }, waiting],
    ["no stored files: waiting", { getRadialContext: async () => null }, waiting],
    ["a failed context: waiting", { getRadialContext: () => Promise.reject("poisoned lock: another task failed inside") }, waiting],
  ];
  it.each(loads)("%s", async (_name, replies, expected) => {
    const s = await session({ replies });
    const state = s.state();
    expect({ orders: state.orders, mode: state.mode, files: state.context?.files.length ?? null }).toEqual(expected);
    expect(s.live("radial://show")).toBe(1);
  });

  it("does not listen to native drags where the web view reports none", async () => {
    const s = await session({ nativeDrag: false });
    expect(s.live("radial://show")).toBe(1);
    expect(s.liveDrags()).toBe(0);
  });

  const samples: Array<[string, RadialMode, number]> = [
    ["", "formats", 7],
    ["?mode=tools", "tools", 9],
    ["?mode=actions", "actions", 9],
    ["?mode=nonsense", "formats", 7],
  ];
  it.each(samples)("outside the shell shows the sample image for %j", async (search, mode, count) => {
    const s = await session({ inShell: false, search });
    expect(s.calls).toEqual([]);
    expect(s.live("radial://show")).toBe(0);
    expect(s.state().mode).toBe(mode);
    const sample = s.state().context?.fileInfo.map((file) => [file.name, file.size, file.preview]);
    expect(sample).toEqual([["tangerine tree.png", 2306867, "/demo-preview.svg"]]);
    expect(s.ids()).toHaveLength(count);
  });

  it("ends every subscription and timer when stopped, and ignores work that ends afterwards", async () => {
    const inspection = deferred<FileInfo[]>();
    const s = await session({ replies: { inspectFiles: () => inspection.promise } });
    await s.show(context([png], "tools"));
    await chooseId(s, "rotate");
    expect(s.clock.pending()).toBeGreaterThan(0);
    await s.drag({ type: "enter", paths: [pdf.path], position: { x: 0, y: 0 } });
    s.stop();
    expect(events.map(s.live)).toEqual([0, 0, 0, 0, 0]);
    expect(s.liveDrags()).toBe(0);
    expect(s.clock.pending()).toBe(0);
    inspection.resolve([pdf]);
    await flush();
    expect(s.state().context?.files).toEqual([png.path]);
    expect(s.hides()).toBe(0);
  });

  it("releases subscriptions that stand only after it was stopped", async () => {
    const orders = deferred<Record<string, string[]>>();
    const s = await session({ replies: { getWedgeOrders: () => orders.promise } });
    s.stop();
    orders.resolve({ "image/tools": ["crop"] });
    await flush();
    expect(s.state().orders).toEqual({});
    expect(s.live("radial://show")).toBe(0);
    expect(s.liveDrags()).toBe(0);
  });
});

describe("adopting a context", () => {
  // context mode, files, mode in force, wedge ids
  const cases: Array<[string, string, FileInfo[], RadialMode, string[]]> = [
    ["an image in formats", "formats", [png], "formats", ["jpg", "webp", "heic", "tiff", "bmp", "gif", "pdf"]],
    ["another kind in formats falls back to actions", "formats", [zip], "actions", ["open", "reveal"]],
    ["a document without targets in formats", "formats", [doc], "actions", ["edit", "open", "reveal"]],
    ["the gesture's empty ring keeps formats and draws nothing", "formats", [], "formats", []],
    ["tools", "tools", [png], "tools", ["rotate", "flip", "grayscale", "resizeHalf", "compress", "metadata", "crop", "cutout", "send"]],
    ["an unknown mode is actions", "nonsense", [mp4], "actions", ["convert", "compress", "edit", "reveal"]],
  ];
  it.each(cases)("%s", async (_name, mode, files, expectedMode, ids) => {
    const s = await session();
    await s.show(context(files, mode));
    expect(s.state().mode).toBe(expectedMode);
    expect(s.ids()).toEqual(ids);
  });

  it("clears the hint, the error, the share panel, the hover and the pointer, but not busy", async () => {
    const job = deferred<FileActionOutcome>();
    const s = await session({ replies: { performFileAction: () => job.promise } });
    await s.show(context([png], "tools"));
    await chooseId(s, "send");
    expect(s.state().sharePaths).toEqual([png.path]);
    await s.show(context([png, png], "tools"));
    expect(s.state().sharePaths).toBeNull();
    await s.emit("radial://move", { x: 10, y: 10 });
    s.store.hover(2);
    await chooseId(s, "rotate");
    expect(s.state()).toMatchObject({ busy: true, hint: "Processing…", active: 2, dragPointer: { x: 10, y: 10 } });
    await s.show(context([pdf], "tools", true));
    expect(s.state()).toMatchObject({ busy: true, hint: null, error: null, sharePaths: null, active: null, dragPointer: null });
    job.reject("errWriteDenied");
    await flush();
    expect(s.state()).toMatchObject({ busy: false, error: t("errWriteDenied") });
    await s.show(context([pdf], "tools"));
    expect(s.state().error).toBeNull();
  });

  const modes: Array<[unknown, RadialMode, number]> = [
    ["formats", "formats", 0],
    ["tools", "tools", 3],
    ["nonsense", "actions", 2],
    [null, "actions", 2],
  ];
  it.each(modes)("radial://mode %j gives %s without a fallback", async (payload, mode, count) => {
    const s = await session();
    await s.show(context([zip], "actions"));
    s.store.hover(1);
    await s.emit("radial://mode", payload);
    expect(s.state()).toMatchObject({ mode, active: null });
    expect(s.ids()).toHaveLength(count);
  });
});

describe("running a wedge", () => {
  // files, mode, wedge id, the command it runs with its arguments
  const cases: Array<[FileInfo[], RadialMode, string, Call[]]> = [
    [[png, png], "tools", "rotate", [{ command: "performFileAction", args: ["rotate", [png.path, png.path], null, undefined] }]],
    [[png], "actions", "metadata", [{ command: "performFileAction", args: ["stripMetadata", [png.path], null, undefined] }]],
    [[mp4], "tools", "hd720", [{ command: "performFileAction", args: ["resize720", [mp4.path], null, undefined] }]],
    [[mp4], "tools", "extractAudio", [{ command: "performFileAction", args: ["convert", [mp4.path], "m4a", undefined] }]],
    [[doc], "tools", "plain", [{ command: "performFileAction", args: ["convert", [doc.path], "txt", undefined] }]],
    [[png, pdf], "actions", "merge", [{ command: "performFileAction", args: ["merge", [png.path, pdf.path], null, undefined] }]],
    [[png, mp4], "actions", "edit", [{ command: "openInEditor", args: [png.path] }, { command: "hideRadial", args: [] }]],
    [[png], "actions", "ocr", [{ command: "openInEditor", args: [png.path] }, { command: "hideRadial", args: [] }]],
    [[pdf], "actions", "pdfOcr", [{ command: "openInEditor", args: ["/home/kelto/book (OCR).txt"] }, { command: "hideRadial", args: [] }]],
  ];
  it.each(cases)("%#: %s %s", async (files, mode, id, expected) => {
    const s = await session();
    await s.show(context(files, mode));
    const before = s.calls.length;
    await chooseId(s, id);
    expect(s.calls.slice(before)).toEqual(expected);
  });

  it("converts with the format's id and shows progress, then the outcome, and hides 850 ms after it", async () => {
    const job = deferred<FileActionOutcome>();
    let progress: ((done: number, total: number, packaging: boolean) => void) | undefined;
    const s = await session({
      replies: {
        performFileAction: (_action, _paths, _target, onProgress) => {
          progress = onProgress;
          return job.promise;
        },
      },
    });
    await s.show(context([pdf], "formats"));
    await chooseId(s, "png");
    expect(s.callsOf("performFileAction")[0].slice(0, 3)).toEqual(["convert", [pdf.path], "png"]);
    expect(s.state()).toMatchObject({ busy: true, hint: "Processing…" });
    progress!(1, 3, false);
    expect(s.state().hint).toBe("Converting page 1/3…");
    progress!(3, 3, true);
    expect(s.state().hint).toBe("Building document…");
    // Progress holds for as long as the work takes.
    s.clock.advance(60_000);
    expect(s.state().hint).toBe("Building document…");
    job.resolve({ outputs: ["/a (page 1).png", "/a (page 2).png"], message: "outcomePdfPages" });
    await flush();
    expect(s.state()).toMatchObject({ busy: false, hint: "Saved 2 PDF pages", error: null });
    s.clock.advance(849);
    expect(s.hides()).toBe(0);
    s.clock.advance(1);
    expect(s.hides()).toBe(1);
    s.clock.advance(550);
    expect(s.state().hint).toBeNull();
  });

  it("runs one wedge at a time: clicks and drops start nothing while busy, Escape still hides", async () => {
    const job = deferred<FileActionOutcome>();
    const s = await session({ replies: { performFileAction: () => job.promise } });
    await s.show(context([png], "tools"));
    await chooseId(s, "rotate");
    await chooseId(s, "flip");
    await s.emit("radial://drop", at(1, 9));
    expect(s.store.escape()).toBe(true);
    expect(s.hides()).toBe(1);
    job.resolve(saved);
    await flush();
    expect(s.callsOf("performFileAction").map((args) => args[0])).toEqual(["rotate"]);
    expect(s.state().hint).toBe("Saved");
    s.clock.advance(850);
    expect(s.hides()).toBe(2);
  });

  const failures: Array<[string, unknown, string]> = [
    ["a key shows its text", "errWriteDenied", t("errWriteDenied")],
    ["other text shows unchanged", "Permission denied (os error 13)", "Permission denied (os error 13)"],
    ["an Error shows its message", new Error("Error: disk full"), "disk full"],
    ["an empty failure is unknown", "", "Unknown error"],
  ];
  it.each(failures)("keeps a failure in the error box until it is closed: %s", async (_name, failure, text) => {
    const s = await session({ replies: { performFileAction: () => Promise.reject(failure) } });
    await s.show(context([png], "tools"));
    await chooseId(s, "compress");
    expect(s.state()).toMatchObject({ busy: false, hint: null, error: text });
    s.clock.advance(60_000);
    expect(s.state().error).toBe(text);
    expect(s.hides()).toBe(0);
    s.store.closeError();
    expect(s.state().error).toBeNull();
  });

  it("shows a failure of the editor or of text recognition and stays open", async () => {
    const s = await session({
      replies: { openInEditor: () => Promise.reject("Editor window is unavailable.") },
      recognizePdf: async (_path, onStatus) => {
        onStatus("OCR page 1/2");
        throw new Error("render_pdf_pages failed");
      },
    });
    await s.show(context([pdf], "actions"));
    await chooseId(s, "pdfOcr");
    expect(s.state()).toMatchObject({ busy: false, error: "render_pdf_pages failed", hint: null });
    await s.show(context([png], "actions"));
    await chooseId(s, "edit");
    expect(s.state().error).toBe("Editor window is unavailable.");
    expect(s.hides()).toBe(0);
  });

  it("switches Convert to the formats, with its hint for 1.8 s", async () => {
    const s = await session();
    await s.show(context([png], "actions"));
    s.store.hover(3);
    await chooseId(s, "convert");
    expect(s.state()).toMatchObject({ mode: "formats", active: null, hint: "Release over a format" });
    expect(s.ids()).toEqual(["jpg", "webp", "heic", "tiff", "bmp", "gif", "pdf"]);
    s.clock.advance(1799);
    expect(s.state().hint).toBe("Release over a format");
    s.clock.advance(1);
    expect(s.state().hint).toBeNull();
    expect(s.calls.filter((call) => call.command === "performFileAction")).toEqual([]);
  });

  it("lets a new hint replace the old one and its timer", async () => {
    const s = await session();
    await s.show(context([png], "actions"));
    await chooseId(s, "convert");
    s.clock.advance(1000);
    s.store.shareNotice("sunset.png sent to studio-desktop.");
    s.clock.advance(1000);
    expect(s.state().hint).toBe("sunset.png sent to studio-desktop.");
    s.clock.advance(1600);
    expect(s.state().hint).toBeNull();
  });
});

describe("the share panel", () => {
  async function sharing() {
    const s = await session();
    await s.show(context([png], "tools", true));
    await chooseId(s, "send");
    return s;
  }

  it("opens for Send with the shown files and hides the ring at once when closed without sending", async () => {
    const s = await sharing();
    expect(s.state().sharePaths).toEqual([png.path]);
    s.store.shareClosed();
    expect(s.state().sharePaths).toBeNull();
    expect(s.hides()).toBe(1);
  });

  it("shows the sent notice and hides 2.8 s after the panel closed", async () => {
    const s = await sharing();
    s.store.shareNotice("sunset.png sent to studio-desktop.");
    s.store.shareClosed();
    expect(s.state().hint).toBe("sunset.png sent to studio-desktop.");
    s.clock.advance(2799);
    expect(s.hides()).toBe(0);
    s.clock.advance(1);
    expect(s.hides()).toBe(1);
  });

  it("holds the ring: Escape, moves, drops, the release and native drags change nothing", async () => {
    const s = await sharing();
    const before = s.state();
    expect(s.store.escape()).toBe(false);
    await s.emit("radial://move", at(0, 9));
    await s.emit("radial://drop", centre);
    await s.emit("radial://dragend");
    await s.drag({ type: "over", position: at(2, 9) });
    await s.drag({ type: "enter", paths: [pdf.path], position: at(2, 9) });
    await s.drag({ type: "leave" });
    s.clock.advance(1000);
    s.store.pointerAt(at(1, 9).x, at(1, 9).y);
    expect(s.state()).toBe(before);
    expect(s.hides()).toBe(0);
    expect(s.callsOf("inspectFiles")).toEqual([]);
  });
});

describe("the gesture's drag", () => {
  type Step = (s: Session) => Promise<void> | void;
  const dragend: Step = (s) => s.emit("radial://dragend");
  const over: Step = (s) => s.drag({ type: "over", position: centre });
  const enter: Step = (s) => s.drag({ type: "enter", paths: [png.path], position: { x: 0, y: 0 } });
  const dropOnWedge: Step = (s) => s.drag({ type: "drop", paths: [png.path], position: at(0, 7) });
  const leave: Step = (s) => s.drag({ type: "leave" });
  const wait = (ms: number): Step => (s) => s.clock.advance(ms);

  // steps after a gesture show in formats mode, then the hides after each further wait
  const releases: Array<[string, Step[], Array<[number, number]>]> = [
    ["no native event: hides at once", [dragend], [[0, 1]]],
    ["after an over: hides 400 ms later", [over, dragend], [[399, 0], [1, 1]]],
    ["a later release restarts the 400 ms", [over, dragend, wait(300), dragend], [[399, 0], [1, 1]]],
    ["a drop on a wedge within the 400 ms decides instead", [enter, dragend, wait(100), dropOnWedge], [[1000, 0]]],
    ["after a drop on a wedge: never on its own account", [enter, dropOnWedge, dragend], [[5000, 0]]],
    ["after a leave: hidden by the leave alone", [over, leave, dragend], [[1000, 1]]],
  ];
  it.each(releases)("%s", async (_name, steps, waits) => {
    const job = deferred<FileActionOutcome>();
    const s = await session({ replies: { performFileAction: () => job.promise } });
    await s.show(gesture());
    for (const step of steps) await step(s);
    for (const [ms, hides] of waits) {
      s.clock.advance(ms);
      expect(s.hides()).toBe(hides);
    }
  });

  it("ignores the release for a ring that is not dragging", async () => {
    const s = await session();
    await s.show(context([png], "formats"));
    await s.emit("radial://dragend");
    s.clock.advance(1000);
    expect(s.hides()).toBe(0);
  });

  it("starts afresh at the next gesture show", async () => {
    const s = await session();
    await s.show(gesture());
    await s.drag({ type: "over", position: centre });
    await s.drag({ type: "leave" });
    expect(s.hides()).toBe(1);
    await s.show(gesture("tools"));
    await s.emit("radial://dragend");
    s.clock.advance(0);
    expect(s.hides()).toBe(2);
  });

  it("draws the formats ring for an enter with a PNG and picks wedges by native position in device pixels", async () => {
    const s = await session({ pixelRatio: 2 });
    await s.show(gesture());
    await s.drag({ type: "enter", paths: [png.path], position: { x: 760, y: 240 } });
    expect(s.callsOf("inspectFiles")).toEqual([[[png.path]]]);
    expect(s.state().context).toMatchObject({ files: [png.path], dragging: true });
    expect(s.ids()).toEqual(["jpg", "webp", "heic", "tiff", "bmp", "gif", "pdf"]);
    const point = at(6, 7);
    await s.drag({ type: "over", position: { x: point.x * 2, y: point.y * 2 } });
    expect(s.state().active).toBe(6);
    expect(s.hides()).toBe(0);
  });

  it("turns a formats ring into Open and Reveal for another kind, runs Open on release and then holds tools", async () => {
    const s = await session();
    await s.show(gesture());
    await s.drag({ type: "enter", paths: [zip.path], position: { x: 10, y: 10 } });
    expect(s.ids()).toEqual(["open", "reveal"]);
    await s.drag({ type: "drop", paths: [zip.path], position: at(0, 2) });
    expect(s.callsOf("performFileAction").map((args) => args.slice(0, 3))).toEqual([["open", [zip.path], null]]);
    expect(s.ids()).toEqual(["open", "reveal", "send"]);
  });

  it("runs the wedge that was shown when the drop arrived", async () => {
    const s = await session();
    await s.show(context([png], "tools", true));
    // Nine tools shown; the drop brings a PDF, whose tools ring has seven wedges.
    await s.drag({ type: "drop", paths: [pdf.path], position: at(8, 9) });
    expect(s.ids()).toHaveLength(7);
    expect(s.state().sharePaths).toEqual([pdf.path]);
  });

  const hidden: Array<[string, DragDropEvent | null, DragDropEvent]> = [
    ["a leave", null, { type: "leave" }],
    ["an enter without paths", null, { type: "enter", paths: [], position: centre }],
    ["a drop without paths", null, { type: "drop", paths: [], position: at(0, 7) }],
    ["a drop on the middle", { type: "enter", paths: [png.path], position: centre }, { type: "drop", paths: [png.path], position: centre }],
    ["a drop before any wedge was shown", null, { type: "drop", paths: [png.path], position: at(0, 7) }],
  ];
  it.each(hidden)("hides the ring for %s and runs nothing", async (_name, first, event) => {
    const s = await session();
    await s.show(gesture());
    if (first) await s.drag(first);
    await s.drag(event);
    expect(s.hides()).toBe(1);
    expect(s.callsOf("performFileAction")).toEqual([]);
    await s.emit("radial://dragend");
    s.clock.advance(1000);
    expect(s.hides()).toBe(1);
  });

  it("shows a failed inspection in the error box and keeps the files it had", async () => {
    let fail = false;
    const s = await session({
      replies: {
        inspectFiles: async (paths) => {
          if (fail) throw "Permission denied (os error 13)";
          return paths.map(inspected);
        },
      },
    });
    await s.show(gesture("tools"));
    await s.drag({ type: "enter", paths: [png.path], position: centre });
    fail = true;
    await s.drag({ type: "drop", paths: ["/home/kelto/other.pdf"], position: at(0, 9) });
    expect(s.state().error).toBe("Permission denied (os error 13)");
    expect(s.state().context?.files).toEqual([png.path]);
    expect(s.callsOf("performFileAction")).toEqual([]);
    expect(s.hides()).toBe(0);
  });

  it("settles on an enter of which nothing could be inspected, changing nothing else", async () => {
    const s = await session({ replies: { inspectFiles: async () => [] } });
    await s.show(gesture());
    await s.drag({ type: "enter", paths: ["/home/kelto/folder"], position: centre });
    expect(s.state().context).toEqual(gesture());
    await s.emit("radial://dragend");
    s.clock.advance(1000);
    expect(s.hides()).toBe(0);
  });

  it("follows radial://move with the pointer and the wedge under it", async () => {
    const s = await session();
    await s.show(context([png], "formats", true));
    await s.emit("radial://move", at(3, 7));
    expect(s.state()).toMatchObject({ dragPointer: at(3, 7), active: 3 });
    await s.emit("radial://move", { x: 5, y: 5 });
    expect(s.state()).toMatchObject({ dragPointer: { x: 5, y: 5 }, active: null });
  });

  // distance above the centre, whether a wedge runs
  const band: Array<[number, boolean]> = [
    [91, false],
    [92, true],
    [344, true],
    [345, false],
  ];
  it.each(band)("radial://drop %i px above the centre runs a wedge: %s", async (distance, runs) => {
    const s = await session();
    await s.show(context([png], "tools"));
    await s.emit("radial://drop", { x: ring.centre, y: ring.centre - distance });
    expect(s.callsOf("performFileAction").map((args) => args[0])).toEqual(runs ? ["rotate"] : []);
    expect(s.hides()).toBe(runs ? 0 : 1);
  });
});

describe("the pointer and the keys", () => {
  it("follows the pointer over the stage unless dragging, busy or sharing", async () => {
    const job = deferred<FileActionOutcome>();
    const s = await session({ replies: { performFileAction: () => job.promise } });
    await s.show(context([png], "tools"));
    const [p2, p4] = [at(2, 9), at(4, 9)];
    s.store.pointerAt(p2.x, p2.y);
    expect(s.state().active).toBe(2);
    s.store.pointerAt(centre.x, centre.y);
    expect(s.state().active).toBeNull();
    s.store.hover(5);
    s.store.unhover(4);
    expect(s.state().active).toBe(5);
    s.store.unhover(5);
    expect(s.state().active).toBeNull();
    s.store.hover(1);
    s.store.leaveStage();
    expect(s.state().active).toBeNull();

    await chooseId(s, "rotate");
    s.store.pointerAt(p4.x, p4.y);
    expect(s.state().active).toBeNull();
    job.resolve(saved);
    await flush();

    await s.show(context([png], "tools", true));
    const changes = s.changes();
    s.store.pointerAt(p4.x, p4.y);
    s.store.hover(4);
    s.store.leaveStage();
    expect(s.state().active).toBeNull();
    expect(s.changes()).toBe(changes);
  });

  const escapes: Array<[string, RadialContext | null, boolean]> = [
    ["waiting", null, true],
    ["shown", context([png], "tools"), true],
    ["dragging", context([png], "tools", true), false],
  ];
  it.each(escapes)("Escape while %s hides: %s", async (_name, shown, hides) => {
    const s = await session();
    if (shown) await s.show(shown);
    expect(s.store.escape()).toBe(hides);
    expect(s.hides()).toBe(hides ? 1 : 0);
  });

  it("hides on a press on the stage, and a failed hide is ignored", async () => {
    const s = await session({ replies: { hideRadial: () => Promise.reject("Radial window is unavailable.") } });
    await s.show(context([png], "tools"));
    s.store.dismiss();
    await flush();
    expect(s.hides()).toBe(1);
    expect(s.state().error).toBeNull();
  });
});
