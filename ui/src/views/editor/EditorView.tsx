import { Check, CircleAlert } from "lucide-react";
import { useEffect, useState } from "react";
import { Toast } from "../../kit";
import { classNames } from "../../page/classNames";
import { isMacPlatform } from "../../page/pageUtils";
import { useObservable } from "../../page/useObservable";
import { EditorBody } from "./EditorBody";
import { EditorTitleBar, EditorToolbar } from "./EditorBars";
import { pageEditorDeps } from "./editorDeps";
import { createEditorStore } from "./editorStore";
import { OcrPanel } from "./OcrPanel";
import "./editor.css";

/** The editor window: one file at a time, with what can be done with it. */
export function EditorView() {
  const [{ store, inShell }] = useState(() => {
    const deps = pageEditorDeps();
    return { store: createEditorStore(deps), inShell: deps.inShell };
  });
  const state = useObservable(store);
  useEffect(() => store.start(), [store]);

  const { session, ocr, toast } = state;
  if (!session) return <div className="editor-loading" />;
  return (
    <div className={classNames("editor-shell", isMacPlatform && "is-mac")}>
      <EditorTitleBar path={session.path} store={store} />
      <EditorToolbar session={session} ocrOpen={ocr.open} pinBusy={state.pinBusy} store={store} />
      <main className={classNames("editor-main", ocr.open && "has-ocr")}>
        <div className="editor-canvas">
          <EditorBody state={state} store={store} inShell={inShell} />
        </div>
        {ocr.open && <OcrPanel ocr={ocr} store={store} />}
      </main>
      {toast && (
        <Toast
          size="sm"
          tone={toast.error ? "error" : "neutral"}
          className="editor-toast"
          role={toast.error ? "alert" : "status"}
          aria-live={toast.error ? undefined : "polite"}
        >
          {toast.error ? <CircleAlert size={15} /> : <Check size={15} />}
          {toast.text}
        </Toast>
      )}
    </div>
  );
}
