// The editor window's state and what changes it: the session loaded at start and by each opened
// file, the text preview, the OCR panel and its one recognition, copy, save as, pin and the one
// toast. Commands, events, the OCR engine and timers come in through `EditorDeps`, so the whole
// window can be driven without a page; the view renders the state and forwards its events here.
import type { Api } from "../../bridge/api";
import type { SaveDialogOptions, Unlisten } from "../../bridge/shell";
import type { EditorSession } from "../../bridge/types";
import { toastDurations } from "../../i18n/lookupText";
import type { OcrProgressHandler, OcrResult } from "../../ocr/ocrEngine";
import { observableState, type Timers } from "../../page/observable";
import { errorText, extensionOf } from "../../page/pageUtils";
import { subscriptionSet } from "../../page/subscriptions";
import { saveAsRequest } from "./editorModel";

export const SAMPLE_SESSION: EditorSession = { path: "/demo-preview.svg", kind: "image" };

export interface OcrPanelState {
  open: boolean;
  text: string;
  /** Fraction 0..1 of the stage that runs. */
  progress: number;
  status: string;
  running: boolean;
  /** The last run ended in an error. */
  failed: boolean;
}

export interface EditorState {
  /** None until the first session arrives. */
  session: EditorSession | null;
  ocr: OcrPanelState;
  pinBusy: boolean;
  preview: string;
  previewError: string | null;
  toast: { text: string; error: boolean } | null;
}

export type EditorApi = Pick<
  Api,
  "getEditorSession" | "readTextFile" | "copyFileTo" | "pinImage" | "closeEditor" | "openFile" | "revealFile"
>;

export interface EditorDeps {
  /** Inside the shell the editor loads and listens; outside it shows a sample image. */
  inShell: boolean;
  api: EditorApi;
  recordHistory(paths: string[]): Promise<unknown>;
  listen<T>(name: string, handler: (event: { payload: T }) => void): Promise<Unlisten>;
  recognizeImage(image: string, onProgress: OcrProgressHandler): Promise<OcrResult>;
  /** The address the web view loads a local file from. */
  assetUrl(path: string): string;
  writeClipboardText(text: string): Promise<void>;
  writeClipboardImage(path: string): Promise<void>;
  saveDialog(options: SaveDialogOptions): Promise<string | null>;
  timers: Timers;
  /** Texts in the page's language at the time of the call. */
  translate(key: string): string;
}

const closedPanel: OcrPanelState = { open: false, text: "", progress: 0, status: "", running: false, failed: false };

export type EditorStore = ReturnType<typeof createEditorStore>;

export function createEditorStore(deps: EditorDeps) {
  const { api, translate } = deps;
  const cell = observableState<EditorState>({
    session: null,
    ocr: closedPanel,
    pinBusy: false,
    preview: "",
    previewError: null,
    toast: null,
  });
  const { get, set } = cell;
  const setOcr = (patch: Partial<OcrPanelState>) => set({ ocr: { ...get().ocr, ...patch } });
  let hideToast: (() => void) | null = null;
  // Grows with every adopted session, so that a late text reply for an earlier one is dropped.
  let generation = 0;
  // An OCR request that came before any session (the page was still loading): it runs on the
  // session that comes next.
  let ocrWaiting = false;

  const showToast = (text: string, error = false) => {
    hideToast?.();
    set({ toast: { text, error } });
    hideToast = deps.timers.after(toastDurations.done, () => {
      hideToast = null;
      set({ toast: null });
    });
  };
  const showError = (failure: unknown) => showToast(translate(errorText(failure)), true);

  // The running, failed and pin-busy flags and a shown toast stay as they are.
  const adopt = (next: EditorSession | null) => {
    if (!next) return;
    generation += 1;
    const mine = generation;
    set({
      session: next,
      ocr: { ...get().ocr, open: false, text: "", progress: 0, status: "" },
      preview: "",
      previewError: null,
    });
    deps.recordHistory([next.path]).catch(() => undefined);
    if (next.kind === "text" && deps.inShell) {
      api.readTextFile(next.path).then(
        (text) => generation === mine && set({ preview: text }),
        (failure) => generation === mine && set({ previewError: errorText(failure) }),
      );
    }
    if (ocrWaiting) {
      ocrWaiting = false;
      runOcr();
    }
  };

  // One recognition at a time; it finishes for the file it began with.
  function runOcr() {
    const current = get().session;
    if (!current) ocrWaiting = true;
    if (!current || get().ocr.running) return;
    set({
      ocr: { ...get().ocr, open: true, running: true, text: "", progress: 0, failed: false, status: translate("ocrRunning") },
    });
    const image = deps.inShell ? deps.assetUrl(current.path) : current.path;
    deps
      .recognizeImage(image, (progress, status) => setOcr({ progress, status: status || translate("ocrRunning") }))
      .then(async (result) => {
        setOcr({ text: result.text || translate("ocrEmpty") });
        if (result.text) {
          await deps.writeClipboardText(result.text);
          showToast(translate("copyText"));
        }
        setOcr({ progress: 1, status: "" });
      })
      .catch((failure) => {
        setOcr({ failed: true });
        showError(failure);
        setOcr({ status: "" });
      })
      .finally(() => setOcr({ running: false }));
  }

  return {
    get,
    subscribe: cell.subscribe,

    /** Loads the stored session and listens for opened files and OCR requests; the function returned ends it. */
    start() {
      const subscriptions = subscriptionSet();
      if (!deps.inShell) {
        adopt(SAMPLE_SESSION);
        return () => subscriptions.releaseAll();
      }
      let alive = true;
      // A file opened before the stored session's reply is as new as that session: the reply must
      // not open it a second time over marks already made.
      let opened = false;
      api.getEditorSession().then(
        (found) => alive && !opened && adopt(found),
        () => undefined,
      );
      subscriptions.keep(
        deps.listen<EditorSession>("editor://open", ({ payload }) => {
          opened = true;
          adopt(payload);
        }),
      );
      subscriptions.keep(deps.listen("editor://run-ocr", runOcr));
      return () => {
        alive = false;
        subscriptions.releaseAll();
        hideToast?.();
        hideToast = null;
      };
    },

    runOcr,
    /** An annotated copy the annotator saved becomes the session. */
    annotatedCopySaved(path: string) {
      adopt({ path, kind: "image" });
      showToast(translate("saved"));
    },
    closeOcr: () => setOcr({ open: false }),
    editOcrText: (text: string) => setOcr({ text }),
    copyOcrText() {
      deps.writeClipboardText(get().ocr.text).then(
        () => showToast(translate("copyText")),
        () => undefined,
      );
    },

    copyFile() {
      const { session, preview } = get();
      if (!session) return;
      const { path, kind } = session;
      const done = kind === "image" ? deps.writeClipboardImage(path) : deps.writeClipboardText(kind === "text" ? preview : path);
      done.then(() => showToast(translate("copy")), showError);
    },
    async saveFileAs() {
      const path = get().session?.path;
      if (path === undefined) return;
      try {
        const chosen = await deps.saveDialog(saveAsRequest(path, extensionOf(path)));
        if (!chosen) return;
        await api.copyFileTo(path, chosen);
        showToast(translate("saved"));
      } catch (failure) {
        showError(failure);
      }
    },
    pinFile() {
      const path = get().session?.path;
      if (path === undefined || get().pinBusy) return;
      set({ pinBusy: true });
      api
        .pinImage(path)
        .catch(showError)
        .finally(() => set({ pinBusy: false }));
    },
    openFile() {
      const path = get().session?.path;
      if (path !== undefined) api.openFile(path).catch(() => undefined);
    },
    revealFile() {
      const path = get().session?.path;
      if (path !== undefined) api.revealFile(path).catch(() => undefined);
    },
    close() {
      api.closeEditor().catch(() => undefined);
    },
  };
}
