// The ring's store wired to the real bridge, timers, language and OCR engine.
import { api } from "../../bridge/api";
import { hasNativeFileDrag, isDesktopShell, listen, subscribeDragDrop } from "../../bridge/shell";
import { translate } from "../../i18n/language";
import { recognizePdf } from "../../ocr/ocrEngine";
import { nextPaint } from "./radialModel";
import type { RadialDeps } from "./radialStore";

export function pageRadialDeps(): RadialDeps {
  return {
    api,
    recognizePdf: (path, onStatus) => recognizePdf(path, onStatus),
    listen,
    subscribeDragDrop: hasNativeFileDrag() ? subscribeDragDrop : null,
    timers: {
      set: (work, ms) => setTimeout(work, ms),
      clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout> | undefined),
    },
    nextPaint,
    t: translate,
    pixelRatio: () => window.devicePixelRatio || 1,
    inShell: isDesktopShell(),
    search: globalThis.location?.search ?? "",
  };
}
