import { describe, expect, it } from "vitest";
import type { EditorSession } from "../../bridge/types";
import type { OcrProgressHandler, OcrResult } from "../../ocr/ocrEngine";
import { manualEvents } from "../../page/manualEvents";
import { manualTimers } from "../../page/manualTimers";
import { createEditorStore, SAMPLE_SESSION, type EditorApi } from "./editorStore";

const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

interface Held<T> {
  resolve(value: T): void;
  reject(failure: unknown): void;
}

function deferred<T>() {
  let held!: Held<T>;
  const promise = new Promise<T>((resolve, reject) => (held = { resolve, reject }));
  return { promise, ...held };
}

/** An editor store over a recording back end, OCR engine and clipboard. */
function harness(options: { inShell?: boolean; stored?: EditorSession | null; failures?: Record<string, unknown> } = {}) {
  const calls: string[] = [];
  const failures = options.failures ?? {};
  const stored = deferred<EditorSession | null>();
  const texts = new Map<string, ReturnType<typeof deferred<string>>>();
  const answer = (name: string, args: unknown[], value: unknown = null) => {
    calls.push(`${name} ${JSON.stringify(args)}`);
    return name in failures ? Promise.reject(failures[name]) : Promise.resolve(value);
  };
  const api: EditorApi = {
    getEditorSession: () => {
      calls.push("getEditorSession");
      return stored.promise;
    },
    readTextFile: (path) => {
      calls.push(`readTextFile ${path}`);
      const reply = deferred<string>();
      texts.set(path, reply);
      return reply.promise;
    },
    copyFileTo: (...args) => answer("copyFileTo", args) as Promise<null>,
    pinImage: (...args) => answer("pinImage", args) as Promise<null>,
    closeEditor: () => answer("closeEditor", []) as Promise<null>,
    openFile: (...args) => answer("openFile", args) as Promise<null>,
    revealFile: (...args) => answer("revealFile", args) as Promise<null>,
  };
  const events = manualEvents();
  const { handlers } = events;
  const runs: Array<{ image: string; onProgress: OcrProgressHandler } & Held<OcrResult>> = [];
  const clock = manualTimers();
  const store = createEditorStore({
    inShell: options.inShell ?? true,
    api,
    recordHistory: (paths) => answer("recordHistory", [paths]),
    listen: events.listen,
    recognizeImage: (image, onProgress) => {
      const run = deferred<OcrResult>();
      runs.push({ image, onProgress, resolve: run.resolve, reject: run.reject });
      return run.promise;
    },
    assetUrl: (path) => `asset:${path}`,
    writeClipboardText: (text) => answer("writeClipboardText", [text]) as Promise<void>,
    writeClipboardImage: (path) => answer("writeClipboardImage", [path]) as Promise<void>,
    saveDialog: (request) => answer("saveDialog", [request], "/chosen/copy.png") as Promise<string | null>,
    timers: clock.timers,
    translate: (key) => `<${key}>`,
  });
  const { emit } = events;
  return { store, calls, stored, texts, handlers, runs, clock, emit };
}

const image: EditorSession = { path: "/home/u/a.png", kind: "image" };
const notes: EditorSession = { path: "/home/u/notes.txt", kind: "text" };

describe("editor session", () => {
  it("adopts the stored session, records it, and without one stays loading", async () => {
    const h = harness();
    h.store.start();
    expect(h.store.get().session).toBeNull();
    h.stored.resolve(image);
    await flush();
    expect(h.store.get().session).toEqual(image);
    expect(h.calls).toContain(`recordHistory [["${image.path}"]]`);

    const empty = harness();
    empty.store.start();
    empty.stored.resolve(null);
    await flush();
    expect(empty.store.get().session).toBeNull();
  });

  it("ignores the stored session's reply once a file was opened, and after the view went away", async () => {
    const h = harness();
    h.store.start();
    h.emit("editor://open", notes);
    h.stored.resolve(image);
    await flush();
    expect(h.store.get().session).toEqual(notes);

    const gone = harness();
    const stop = gone.store.start();
    stop();
    gone.stored.resolve(image);
    await flush();
    expect(gone.store.get().session).toBeNull();
    expect(gone.handlers.size).toBe(0);
  });

  it("runs an OCR request that came before the session once the session is there", async () => {
    const h = harness();
    h.store.start();
    h.emit("editor://run-ocr", {});
    expect(h.runs).toHaveLength(0);
    h.stored.resolve(image);
    await flush();
    expect(h.runs.map((run) => run.image)).toEqual([`asset:${image.path}`]);
    expect(h.store.get().ocr).toMatchObject({ open: true, running: true });
  });

  it("outside the shell shows the sample and listens to nothing", () => {
    const h = harness({ inShell: false });
    h.store.start();
    expect(h.store.get().session).toEqual(SAMPLE_SESSION);
    expect(h.calls).not.toContain("getEditorSession");
    expect(h.handlers.size).toBe(0);
  });

  it("reads a text file again on each open and drops a reply for an earlier session", async () => {
    const h = harness();
    h.store.start();
    h.emit("editor://open", notes);
    const first = h.texts.get(notes.path)!;
    h.emit("editor://open", notes);
    const second = h.texts.get(notes.path)!;
    expect(h.calls.filter((call) => call === `readTextFile ${notes.path}`)).toHaveLength(2);
    first.resolve("old");
    second.reject("errTextTooLarge");
    await flush();
    expect(h.store.get()).toMatchObject({ preview: "", previewError: "errTextTooLarge" });
    h.emit("editor://open", notes);
    h.texts.get(notes.path)!.resolve("new");
    await flush();
    expect(h.store.get()).toMatchObject({ preview: "new", previewError: null });
  });
});

describe("editor OCR", () => {
  async function opened() {
    const h = harness();
    h.store.start();
    h.emit("editor://open", image);
    await flush();
    return h;
  }

  it.each([
    ["text", { text: "Hello", confidence: 90 }, { text: "Hello", failed: false, progress: 1 }, ["writeClipboardText [\"Hello\"]"], "<copyText>"],
    ["no text", { text: "", confidence: 0 }, { text: "<ocrEmpty>", failed: false, progress: 1 }, [], null],
  ] as const)("a run that reads %s", async (_name, result, panel, copied, toast) => {
    const h = await opened();
    h.store.runOcr();
    expect(h.runs.map((run) => run.image)).toEqual([`asset:${image.path}`]);
    expect(h.store.get().ocr).toMatchObject({ open: true, running: true, status: "<ocrRunning>" });
    h.runs[0].onProgress(0.4, "recognizing text");
    expect(h.store.get().ocr).toMatchObject({ progress: 0.4, status: "recognizing text" });
    h.runs[0].onProgress(0.5, "");
    expect(h.store.get().ocr.status).toBe("<ocrRunning>");
    h.runs[0].resolve(result);
    await flush();
    expect(h.store.get().ocr).toMatchObject({ ...panel, open: true, running: false, status: "" });
    expect(h.calls.filter((call) => call.startsWith("writeClipboardText"))).toEqual(copied);
    expect(h.store.get().toast?.text ?? null).toBe(toast);
  });

  it("runs one recognition at a time, whichever asks, and a failure shows and marks the panel", async () => {
    const h = await opened();
    h.store.runOcr();
    h.emit("editor://run-ocr", {});
    h.store.runOcr();
    expect(h.runs).toHaveLength(1);
    h.store.closeOcr();
    h.runs[0].reject("engine broke");
    await flush();
    expect(h.store.get().ocr).toMatchObject({ open: false, running: false, failed: true, status: "" });
    expect(h.store.get().toast).toEqual({ text: "<engine broke>", error: true });
    h.emit("editor://run-ocr", {});
    expect(h.runs).toHaveLength(2);
    expect(h.store.get().ocr).toMatchObject({ open: true, failed: false, text: "" });
  });

  it("a newly opened file closes and clears the panel but leaves a running recognition to finish", async () => {
    const h = await opened();
    h.store.runOcr();
    h.runs[0].onProgress(0.3, "recognizing text");
    h.emit("editor://open", { path: "/home/u/b.png", kind: "image" });
    expect(h.store.get().ocr).toMatchObject({ open: false, text: "", progress: 0, status: "", running: true });
    h.runs[0].resolve({ text: "from a", confidence: 80 });
    await flush();
    expect(h.calls).toContain('writeClipboardText ["from a"]');
    expect(h.store.get().ocr.running).toBe(false);
  });
});

describe("editor actions", () => {
  it.each([
    [image, "writeClipboardImage [\"/home/u/a.png\"]"],
    [{ path: "/home/u/clip.mp4", kind: "video" }, 'writeClipboardText ["/home/u/clip.mp4"]'],
    [{ path: "/home/u/paper.pdf", kind: "file" }, 'writeClipboardText ["/home/u/paper.pdf"]'],
  ] as const)("copies %o", async (session, call) => {
    const h = harness();
    h.store.start();
    h.emit("editor://open", session);
    h.store.copyFile();
    await flush();
    expect(h.calls).toContain(call);
    expect(h.store.get().toast).toEqual({ text: "<copy>", error: false });
  });

  it("copies a text file's preview", async () => {
    const h = harness();
    h.store.start();
    h.emit("editor://open", notes);
    h.texts.get(notes.path)!.resolve("line one");
    await flush();
    h.store.copyFile();
    await flush();
    expect(h.calls).toContain('writeClipboardText ["line one"]');
  });

  it("saves a copy where the dialog says, and shows a failure by its text", async () => {
    const h = harness();
    h.store.start();
    h.emit("editor://open", image);
    await h.store.saveFileAs();
    expect(h.calls).toContain('saveDialog [{"defaultPath":"/home/u/a.png","filters":[{"name":"PNG","extensions":["png"]}]}]');
    expect(h.calls).toContain('copyFileTo ["/home/u/a.png","/chosen/copy.png"]');
    expect(h.store.get().toast).toEqual({ text: "<saved>", error: false });

    const failing = harness({ failures: { copyFileTo: "disk full" } });
    failing.store.start();
    failing.emit("editor://open", image);
    await failing.store.saveFileAs();
    expect(failing.store.get().toast).toEqual({ text: "<disk full>", error: true });
  });

  it("pins once at a time and shows a failing pin", async () => {
    const h = harness({ failures: { pinImage: "The image to pin was not found." } });
    h.store.start();
    h.emit("editor://open", image);
    h.store.pinFile();
    h.store.pinFile();
    expect(h.store.get().pinBusy).toBe(true);
    await flush();
    expect(h.calls.filter((call) => call.startsWith("pinImage"))).toHaveLength(1);
    expect(h.store.get()).toMatchObject({ pinBusy: false, toast: { text: "<The image to pin was not found.>", error: true } });
  });

  it("an annotated copy becomes the session; the toast hides after its time, and with the view", async () => {
    const h = harness();
    const stop = h.store.start();
    h.emit("editor://open", image);
    h.store.runOcr();
    h.store.annotatedCopySaved("/home/u/a 2.png");
    expect(h.store.get()).toMatchObject({
      session: { path: "/home/u/a 2.png", kind: "image" },
      ocr: { open: false },
      toast: { text: "<saved>", error: false },
    });
    expect(h.calls).toContain('recordHistory [["/home/u/a 2.png"]]');
    h.clock.advance(1400);
    expect(h.store.get().toast).toBeNull();
    h.store.copyFile();
    await flush();
    expect(h.clock.pending).toBe(1);
    stop();
    expect(h.clock.pending).toBe(0);
  });

  it("does nothing without a session", async () => {
    const h = harness();
    h.store.start();
    h.store.copyFile();
    h.store.pinFile();
    h.store.runOcr();
    await h.store.saveFileAs();
    expect(h.calls).toEqual(["getEditorSession"]);
    expect(h.runs).toHaveLength(0);
  });
});
