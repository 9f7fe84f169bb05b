import { ClipboardPaste, Copy, ExternalLink, FolderOpen, LoaderCircle, Pin, ScanText, X } from "lucide-react";
import { DRAG_REGION_ATTRIBUTE, TITLE_BAR_REGION } from "../../bridge/shell";
import type { EditorSession } from "../../bridge/types";
import { useI18n } from "../../i18n/useI18n";
import { Button, IconButton, Toolbar } from "../../kit";
import { fileNameOf, folderOf } from "../../page/pageUtils";
import type { EditorStore } from "./editorStore";

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: TITLE_BAR_REGION };

/** The title bar: the brand, the file's name and the close button. */
export function EditorTitleBar({ path, store }: { path: string; store: EditorStore }) {
  const { t } = useI18n();
  return (
    <header className="editor-titlebar" {...dragRegion}>
      <div className="home-brand" {...dragRegion}>
        <img className="home-mark" src="/kelto-icon.png" alt="" aria-hidden="true" draggable={false} />
        <span className="home-brand-copy">
          <strong>Kelto</strong>
          <span className="home-brand-sub">Your Files</span>
        </span>
      </div>
      <div className="editor-title" {...dragRegion}>
        {fileNameOf(path)}
      </div>
      <div className="editor-titlebar-end">
        <IconButton label={t("close")} variant="ghost" size="md" className="editor-close" onClick={store.close}>
          <X size={18} />
        </IconButton>
      </div>
    </header>
  );
}

interface EditorToolbarProps {
  session: EditorSession;
  ocrOpen: boolean;
  pinBusy: boolean;
  store: EditorStore;
}

/** What can be done with the file: copy, save as, OCR and pin for images; its folder, open, reveal. */
export function EditorToolbar({ session: { path, kind }, ocrOpen, pinBusy, store }: EditorToolbarProps) {
  const { t } = useI18n();
  return (
    <Toolbar tone="light" variant="bar" className="editor-toolbar">
      <div className="editor-tool-group">
        <Button variant="secondary" size="sm" className="editor-copy" onClick={store.copyFile}>
          <Copy size={15} />
          {t("copy")}
        </Button>
        <Button variant="secondary" size="sm" className="editor-save-as" onClick={() => void store.saveFileAs()}>
          <ClipboardPaste size={15} />
          {t("saveAs")}
        </Button>
        {kind === "image" && (
          <>
            <Button variant="secondary" size="sm" className="editor-ocr" active={ocrOpen} onClick={store.runOcr}>
              <ScanText size={15} />
              {t("ocr")}
            </Button>
            <Button variant="secondary" size="sm" className="editor-pin" disabled={pinBusy} onClick={store.pinFile}>
              {pinBusy ? <LoaderCircle size={15} className="editor-spin" /> : <Pin size={15} />}
              {t("pin")}
            </Button>
          </>
        )}
      </div>
      <div className="editor-tool-group">
        <span className="editor-path" title={path}>
          {folderOf(path)}
        </span>
        <IconButton label={t("open")} variant="ghost" size="sm" className="editor-open" onClick={store.openFile}>
          <ExternalLink size={15} />
        </IconButton>
        <IconButton label={t("revealFile")} variant="ghost" size="sm" className="editor-reveal" onClick={store.revealFile}>
          <FolderOpen size={15} />
        </IconButton>
      </div>
    </Toolbar>
  );
}
