import { Check, CircleAlert, ClipboardPaste, Copy, ExternalLink, FileText, FolderOpen, LoaderCircle, Pin, ScanText, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { Annotator } from "../../annotator/Annotator";
import { api } from "../../bridge/api";
import {
  DRAG_REGION_ATTRIBUTE,
  isDesktopShell,
  listen,
  saveDialog,
  TITLE_BAR_REGION,
  toAssetUrl,
  writeClipboardImage,
  writeClipboardText,
} from "../../bridge/shell";
import type { EditorSession } from "../../bridge/types";
import { historyStore } from "../../history/historyStore";
import { toastDurations } from "../../i18n/lookupText";
import { useI18n } from "../../i18n/useI18n";
import { Button, IconButton, ProgressBar, TextArea, Toast, Toolbar } from "../../kit";
import { classNames } from "../../page/classNames";
import { errorText, extensionOf, fileNameOf, folderOf, isMacPlatform } from "../../page/pageUtils";
import { recognizeImage } from "../../ocr/ocrEngine";
import { saveAsRequest } from "./editorModel";
import "./editor.css";

const SAMPLE_SESSION: EditorSession = { path: "/demo-preview.svg", kind: "image" };
const dragRegion = { [DRAG_REGION_ATTRIBUTE]: TITLE_BAR_REGION };

interface ToastState {
  text: string;
  error: boolean;
}

/** The editor window: one file at a time, with what can be done with it. */
export function EditorView() {
  const { t } = useI18n();
  const inShell = isDesktopShell();
  const [session, setSession] = useState<EditorSession | null>(null);
  const sessionRef = useRef<EditorSession | null>(null);
  const [ocrOpen, setOcrOpen] = useState(false);
  const [ocrText, setOcrText] = useState("");
  const [ocrProgress, setOcrProgress] = useState(0);
  const [ocrStatus, setOcrStatus] = useState("");
  const [ocrRunning, setOcrRunning] = useState(false);
  const ocrRunningRef = useRef(false);
  const [ocrFailed, setOcrFailed] = useState(false);
  const [pinBusy, setPinBusy] = useState(false);
  const [preview, setPreview] = useState("");
  const [previewError, setPreviewError] = useState<string | null>(null);
  const [toast, setToast] = useState<ToastState | null>(null);
  const toastTimer = useRef<number | undefined>(undefined);
  // Bumped by every adopted session, so that a late text reply for an earlier one is dropped.
  const generation = useRef(0);

  const showToast = useCallback((text: string, error = false) => {
    window.clearTimeout(toastTimer.current);
    setToast({ text, error });
    toastTimer.current = window.setTimeout(() => setToast(null), toastDurations.done);
  }, []);

  const adoptSession = useCallback((next: EditorSession | null) => {
    if (!next) return;
    generation.current += 1;
    const mine = generation.current;
    sessionRef.current = next;
    setSession(next);
    setOcrOpen(false);
    setOcrText("");
    setOcrProgress(0);
    setOcrStatus("");
    setPreview("");
    setPreviewError(null);
    historyStore.record([next.path]).catch(() => undefined);
    if (next.kind === "text" && isDesktopShell()) {
      api.readTextFile(next.path).then(
        (text) => {
          if (generation.current === mine) setPreview(text);
        },
        (failure) => {
          if (generation.current === mine) setPreviewError(errorText(failure));
        },
      );
    }
  }, []);

  const runOcr = useCallback(() => {
    const current = sessionRef.current;
    if (!current || ocrRunningRef.current) return;
    ocrRunningRef.current = true;
    setOcrRunning(true);
    setOcrOpen(true);
    setOcrText("");
    setOcrProgress(0);
    setOcrFailed(false);
    setOcrStatus(t("ocrRunning"));
    const image = isDesktopShell() ? toAssetUrl(current.path) : current.path;
    recognizeImage(image, (progress, status) => {
      setOcrProgress(progress);
      setOcrStatus(status || t("ocrRunning"));
    })
      .then(async (result) => {
        setOcrText(result.text || t("ocrEmpty"));
        if (result.text) {
          await writeClipboardText(result.text);
          showToast(t("copyText"));
        }
        setOcrProgress(1);
        setOcrStatus("");
      })
      .catch((failure) => {
        setOcrFailed(true);
        showToast(t(errorText(failure)), true);
        setOcrStatus("");
      })
      .finally(() => {
        ocrRunningRef.current = false;
        setOcrRunning(false);
      });
  }, [showToast, t]);

  useEffect(() => {
    if (!isDesktopShell()) {
      adoptSession(SAMPLE_SESSION);
      return;
    }
    let alive = true;
    // An opened file heard before the stored session's reply is as new as that session: the reply
    // must not open it a second time over marks already made.
    let opened = false;
    const released: Array<() => void> = [];
    api.getEditorSession().then(
      (found) => {
        if (alive && !opened) adoptSession(found);
      },
      () => undefined,
    );
    void Promise.all([
      listen<EditorSession>("editor://open", ({ payload }) => {
        opened = true;
        adoptSession(payload);
      }),
      listen("editor://run-ocr", () => runOcr()),
    ]).then((releases) => {
      if (alive) released.push(...releases);
      else releases.forEach((release) => release());
    });
    return () => {
      alive = false;
      released.forEach((release) => release());
      window.clearTimeout(toastTimer.current);
    };
  }, [adoptSession, runOcr]);

  if (!session) return <div className="editor-loading" />;
  const { path, kind } = session;

  const copyCurrentFile = () => {
    const done =
      kind === "image"
        ? writeClipboardImage(path)
        : writeClipboardText(kind === "text" ? preview : path);
    done.then(
      () => showToast(t("copy")),
      (failure) => showToast(t(errorText(failure)), true),
    );
  };

  const saveCurrentFileAs = async () => {
    const request = saveAsRequest(path, extensionOf(path));
    try {
      const chosen = await saveDialog(request);
      if (!chosen) return;
      await api.copyFileTo(path, chosen);
      showToast(t("saved"));
    } catch (failure) {
      showToast(t(errorText(failure)), true);
    }
  };

  const pinCurrentFile = () => {
    if (pinBusy) return;
    setPinBusy(true);
    api
      .pinImage(path)
      .catch((failure) => showToast(t(errorText(failure)), true))
      .finally(() => setPinBusy(false));
  };

  const body = () => {
    if (kind === "image") {
      return (
        <Annotator
          path={path}
          onSaved={(saved) => {
            adoptSession({ path: saved, kind: "image" });
            showToast(t("saved"));
          }}
        />
      );
    }
    if (kind === "video") {
      return (
        <video className="editor-video" src={inShell ? toAssetUrl(path) : path} controls autoPlay />
      );
    }
    if (kind === "text" && previewError !== null) {
      return (
        <div className="editor-file-fallback" role="alert">
          <CircleAlert size={28} />
          <span>{t(previewError)}</span>
        </div>
      );
    }
    if (kind === "text") return <pre className="editor-text-preview">{preview}</pre>;
    return (
      <div className="editor-file-fallback">
        <FileText size={54} strokeWidth={1.4} className="editor-file-icon" />
        <strong>{fileNameOf(path)}</strong>
        <Button variant="inverse" size="sm" onClick={() => api.openFile(path).catch(() => undefined)}>
          {t("open")}
        </Button>
      </div>
    );
  };

  return (
    <div className={classNames("editor-shell", isMacPlatform && "is-mac")}>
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
          <IconButton
            label={t("close")}
            variant="ghost"
            size="md"
            className="editor-close"
            onClick={() => api.closeEditor().catch(() => undefined)}
          >
            <X size={18} />
          </IconButton>
        </div>
      </header>
      <Toolbar tone="light" variant="bar" className="editor-toolbar">
        <div className="editor-tool-group">
          <Button variant="secondary" size="sm" className="editor-copy" onClick={copyCurrentFile}>
            <Copy size={15} />
            {t("copy")}
          </Button>
          <Button variant="secondary" size="sm" className="editor-save-as" onClick={() => void saveCurrentFileAs()}>
            <ClipboardPaste size={15} />
            {t("saveAs")}
          </Button>
          {kind === "image" && (
            <>
              <Button variant="secondary" size="sm" className="editor-ocr" active={ocrOpen} onClick={runOcr}>
                <ScanText size={15} />
                {t("ocr")}
              </Button>
              <Button variant="secondary" size="sm" className="editor-pin" disabled={pinBusy} onClick={pinCurrentFile}>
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
          <IconButton
            label={t("open")}
            variant="ghost"
            size="sm"
            className="editor-open"
            onClick={() => api.openFile(path).catch(() => undefined)}
          >
            <ExternalLink size={15} />
          </IconButton>
          <IconButton
            label={t("revealFile")}
            variant="ghost"
            size="sm"
            className="editor-reveal"
            onClick={() => api.revealFile(path).catch(() => undefined)}
          >
            <FolderOpen size={15} />
          </IconButton>
        </div>
      </Toolbar>
      <main className={classNames("editor-main", ocrOpen && "has-ocr")}>
        <div className="editor-canvas">{body()}</div>
        {ocrOpen && (
          <aside className="ocr-panel">
            <div className="ocr-panel-head">
              <div>
                <div className="ocr-eyebrow">{t("ocr")}</div>
                <h2>{t("ocrTitle")}</h2>
              </div>
              <IconButton label={t("close")} variant="ghost" size="sm" className="ocr-close" onClick={() => setOcrOpen(false)}>
                <X size={15} />
              </IconButton>
            </div>
            {ocrRunning && (
              <div className="ocr-progress">
                <div className="ocr-progress-row">
                  <LoaderCircle size={15} className="editor-spin" />
                  <span className="ocr-status">{ocrStatus}</span>
                  <span className="ocr-percent">{Math.round(ocrProgress * 100)}%</span>
                </div>
                <ProgressBar size="sm" value={Math.max(4, ocrProgress * 100)} />
              </div>
            )}
            <TextArea
              className="ocr-output ui-textarea--mono"
              value={ocrText}
              spellCheck={false}
              placeholder={t(ocrFailed ? "ocrNothing" : "ocrEmpty")}
              onChange={(event) => setOcrText(event.target.value)}
            />
            <div className="ocr-actions">
              <Button
                variant="primary"
                size="sm"
                className="ocr-copy"
                onClick={() =>
                  writeClipboardText(ocrText).then(
                    () => showToast(t("copyText")),
                    () => undefined,
                  )
                }
              >
                <Copy size={14} />
                {t("copyText")}
              </Button>
              <Button variant="secondary" size="sm" className="ocr-extract" onClick={runOcr}>
                <ScanText size={14} />
                {t("extractText")}
              </Button>
            </div>
          </aside>
        )}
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
