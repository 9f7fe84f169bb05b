// The editor's store wired to the real bridge, history, timers, language and OCR engine.
import { api } from "../../bridge/api";
import { isDesktopShell, listen, saveDialog, toAssetUrl, writeClipboardImage, writeClipboardText } from "../../bridge/shell";
import { historyStore } from "../../history/historyStore";
import { translate } from "../../i18n/language";
import { recognizeImage } from "../../ocr/ocrEngine";
import { windowTimers } from "../../page/observable";
import type { EditorDeps } from "./editorStore";

export function pageEditorDeps(): EditorDeps {
  return {
    inShell: isDesktopShell(),
    api,
    recordHistory: (paths) => historyStore.record(paths),
    listen,
    recognizeImage,
    assetUrl: toAssetUrl,
    writeClipboardText,
    writeClipboardImage,
    saveDialog,
    timers: windowTimers,
    translate: (key) => translate(key),
  };
}
