// Text recognition in the page: one Tesseract engine per window, created on first use from the
// page's own files and kept for the window's life. The engine's loader is a chunk of its own, so
// windows that never recognise anything never fetch it.
import type { Worker as TesseractWorker } from "tesseract.js";
import { api } from "../bridge/api";
import { toAssetUrl } from "../bridge/shell";
import { translate } from "../i18n/language";
import { closeCjkSpaces } from "./cjkSpacing";

export interface OcrResult {
  text: string;
  confidence: number;
}

export type OcrProgressHandler = (progress: number, status: string) => void;

/** Every path the engine loads is resolved against the page's own address. */
function pagePath(path: string): string {
  return new URL(path, globalThis.location.href).href;
}

let engine: Promise<TesseractWorker> | null = null;
// The handler of the recognition (or creation) under way: the engine reports to one logger.
let currentHandler: OcrProgressHandler | undefined;

function report(message: { status?: string; progress?: number }) {
  currentHandler?.(typeof message.progress === "number" ? message.progress : 0, message.status ?? "");
}

/** The window's engine; callers that arrive while it is being created share that creation. */
export function getOcrWorker(onProgress?: OcrProgressHandler): Promise<TesseractWorker> {
  if (engine) return engine;
  currentHandler = onProgress;
  engine = import("tesseract.js").then(({ createWorker, OEM }) =>
    createWorker(["eng", "chi_sim"], OEM.LSTM_ONLY, {
      workerPath: pagePath("/tesseract/worker.min.js"),
      corePath: pagePath("/tesseract/core/"),
      langPath: pagePath("/tesseract/lang/"),
      gzip: true,
      // Nothing relies on a cache between runs, and the page's storage may not be available.
      cacheMethod: "none",
      workerBlobURL: true,
      logger: report,
      // The failure already rejects the call; without a handler the library also throws it.
      errorHandler: () => undefined,
    }),
  );
  return engine;
}

// Recognitions on one engine run one after another; so do their progress handlers.
let queue: Promise<unknown> = Promise.resolve();

export function recognizeImage(image: string, onProgress?: OcrProgressHandler): Promise<OcrResult> {
  const run = queue.then(async () => {
    currentHandler = onProgress;
    const worker = await getOcrWorker(onProgress);
    currentHandler = onProgress;
    const { data } = await worker.recognize(image, {}, { text: true });
    return {
      text: typeof data.text === "string" ? closeCjkSpaces(data.text).trim() : "",
      confidence: typeof data.confidence === "number" ? data.confidence : 0,
    };
  });
  queue = run.catch(() => undefined);
  return run;
}

/**
 * Every page of a PDF read by OCR, saved as "{name} (OCR).txt"; returns the written file's path.
 * `imageAddress` turns a page image's path into an address the engine can load.
 */
export async function recognizePdf(
  pdfPath: string,
  onStatus?: (text: string) => void,
  imageAddress: (path: string) => string = toAssetUrl,
): Promise<string> {
  const pages = await api.renderPdfPages(pdfPath);
  const blocks: string[] = [];
  try {
    for (let i = 0; i < pages.length; i++) {
      const label = `${translate("ocrRunning")} ${i + 1}/${pages.length}`;
      onStatus?.(label);
      const result = await recognizeImage(imageAddress(pages[i]), (progress) =>
        onStatus?.(`${label} · ${Math.round(progress * 100)}%`),
      );
      blocks.push(`--- Page ${i + 1} ---\n${result.text}`);
    }
  } finally {
    api.cleanupPdfPages(pages).catch(() => undefined);
  }
  return api.saveTextNear(pdfPath, blocks.join("\n\n"), " (OCR)");
}
