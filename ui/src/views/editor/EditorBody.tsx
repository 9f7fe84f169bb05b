import { CircleAlert, FileText } from "lucide-react";
import { Annotator } from "../../annotator/Annotator";
import { toAssetUrl } from "../../bridge/shell";
import { useI18n } from "../../i18n/useI18n";
import { Button } from "../../kit";
import { fileNameOf } from "../../page/pageUtils";
import type { EditorState, EditorStore } from "./editorStore";

interface EditorBodyProps {
  state: EditorState;
  store: EditorStore;
  inShell: boolean;
}

/** The file itself, drawn by its kind: the annotator, a player, a text preview or a placeholder. */
export function EditorBody({ state, store, inShell }: EditorBodyProps) {
  const { t } = useI18n();
  if (!state.session) return null;
  const { path, kind } = state.session;
  if (kind === "image") return <Annotator path={path} onSaved={store.annotatedCopySaved} />;
  if (kind === "video") {
    return <video className="editor-video" src={inShell ? toAssetUrl(path) : path} controls autoPlay />;
  }
  if (kind === "text" && state.previewError !== null) {
    return (
      <div className="editor-file-fallback" role="alert">
        <CircleAlert size={28} />
        <span>{t(state.previewError)}</span>
      </div>
    );
  }
  if (kind === "text") return <pre className="editor-text-preview">{state.preview}</pre>;
  return (
    <div className="editor-file-fallback">
      <FileText size={54} strokeWidth={1.4} className="editor-file-icon" />
      <strong>{fileNameOf(path)}</strong>
      <Button variant="inverse" size="sm" onClick={store.openFile}>
        {t("open")}
      </Button>
    </div>
  );
}
