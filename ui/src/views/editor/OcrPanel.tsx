import { Copy, LoaderCircle, ScanText, X } from "lucide-react";
import { useI18n } from "../../i18n/useI18n";
import { Button, IconButton, ProgressBar, TextArea } from "../../kit";
import type { EditorStore, OcrPanelState } from "./editorStore";

/** The side panel with the image's recognised text; shown while open. */
export function OcrPanel({ ocr, store }: { ocr: OcrPanelState; store: EditorStore }) {
  const { t } = useI18n();
  return (
    <aside className="ocr-panel">
      <div className="ocr-panel-head">
        <div>
          <div className="ocr-eyebrow">{t("ocr")}</div>
          <h2>{t("ocrTitle")}</h2>
        </div>
        <IconButton label={t("close")} variant="ghost" size="sm" className="ocr-close" onClick={store.closeOcr}>
          <X size={15} />
        </IconButton>
      </div>
      {ocr.running && (
        <div className="ocr-progress">
          <div className="ocr-progress-row">
            <LoaderCircle size={15} className="editor-spin" />
            <span className="ocr-status">{ocr.status}</span>
            <span className="ocr-percent">{Math.round(ocr.progress * 100)}%</span>
          </div>
          <ProgressBar size="sm" value={Math.max(4, ocr.progress * 100)} />
        </div>
      )}
      <TextArea
        className="ocr-output ui-textarea--mono"
        value={ocr.text}
        spellCheck={false}
        placeholder={t(ocr.failed ? "ocrNothing" : "ocrEmpty")}
        onChange={(event) => store.editOcrText(event.target.value)}
      />
      <div className="ocr-actions">
        <Button variant="primary" size="sm" className="ocr-copy" onClick={store.copyOcrText}>
          <Copy size={14} />
          {t("copyText")}
        </Button>
        <Button variant="secondary" size="sm" className="ocr-extract" onClick={store.runOcr}>
          <ScanText size={14} />
          {t("extractText")}
        </Button>
      </div>
    </aside>
  );
}
