import { getOcrWorker, recognizeImage, recognizePdf } from "../../ocr/ocrEngine";

declare global {
  interface Window {
    /** The browser tests' handle on the page's OCR engine. */
    __KELTO_OCR__?: { getOcrWorker: typeof getOcrWorker; recognizeImage: typeof recognizeImage; recognizePdf: typeof recognizePdf };
  }
}

/** Nothing to see: the OCR engine for the browser tests, which drive it through `__KELTO_OCR__`. */
export function OcrStage() {
  window.__KELTO_OCR__ = { getOcrWorker, recognizeImage, recognizePdf };
  return <div className="gallery-ocr-stage" />;
}
