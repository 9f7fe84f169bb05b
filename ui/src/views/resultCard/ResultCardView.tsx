import { Copy, Film, FolderSearch, Images, Send } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import {
  closeCurrentWindow,
  DRAG_REGION_ATTRIBUTE,
  emitTo,
  toAssetUrl,
  writeClipboardImage,
  writeClipboardText,
} from "../../bridge/shell";
import { useI18n } from "../../i18n/useI18n";
import { Button, IconButton, MiddleEllipsis, ProgressBar, Surface } from "../../kit";
import { errorText, fileNameOf } from "../../page/pageUtils";
import { DEFAULT_TTL_MS, fusePercent, hasThumbnail, parseResultCardInfo } from "./resultCardInfo";
import "./resultCard.css";

const TICK_MS = 100;
const LEAVE_CLOSE_MS = 2500;

function closeWindow() {
  closeCurrentWindow().catch(() => undefined);
}

/** A small card for a saved screenshot or recording, with its next steps; it closes itself. */
export function ResultCardView() {
  const { t } = useI18n();
  const [info] = useState(() => parseResultCardInfo(new URLSearchParams(location.search).get("info")));
  const ttl = info ? info.ttlMs : DEFAULT_TTL_MS;
  const [remaining, setRemaining] = useState(ttl);
  const [thumbFailed, setThumbFailed] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const leaveTimer = useRef<number | undefined>(undefined);

  useEffect(() => {
    const started = performance.now();
    const fuse = window.setInterval(() => {
      const left = Math.max(0, ttl - (performance.now() - started));
      setRemaining(left);
      if (left === 0) {
        window.clearInterval(fuse);
        closeWindow();
      }
    }, TICK_MS);
    return () => {
      window.clearInterval(fuse);
      window.clearTimeout(leaveTimer.current);
    };
  }, [ttl]);

  if (!info) return null;
  const { path, kind } = info;

  const copy = () => {
    const done = kind === "image" ? writeClipboardImage(path) : writeClipboardText(path);
    done.then(
      () => setMessage(t("copied")),
      (failure) => setMessage(t(errorText(failure))),
    );
  };
  // Each of these ends the card once the back end has taken the request; a failure keeps it.
  const thenClose = (request: Promise<unknown>) => request.then(closeWindow, () => undefined);
  const send = () => {
    emitTo("main", "app://send-files", { paths: [path] }).catch(() => undefined);
    closeWindow();
  };

  return (
    <Surface
      variant="solid"
      radius="lg"
      className="result-card"
      role="status"
      aria-label={t("captureSaved")}
      onPointerEnter={() => window.clearTimeout(leaveTimer.current)}
      onPointerLeave={() => {
        window.clearTimeout(leaveTimer.current);
        leaveTimer.current = window.setTimeout(closeWindow, LEAVE_CLOSE_MS);
      }}
    >
      <div className={`result-card-thumb ${kind}`}>
        {hasThumbnail(info) && !thumbFailed ? (
          <img src={toAssetUrl(path)} alt="" draggable={false} onError={() => setThumbFailed(true)} />
        ) : kind === "video" ? (
          <Film size={18} />
        ) : (
          <Images size={18} />
        )}
      </div>
      <div className="result-card-copy" {...{ [DRAG_REGION_ATTRIBUTE]: "" }}>
        <strong>{t("captureSaved")}</strong>
        <MiddleEllipsis className="result-card-name" title={path} text={fileNameOf(path)} />
        {message && <span className="result-card-message">{message}</span>}
      </div>
      <div className="result-card-actions">
        <IconButton variant="ghost" size="xs" label={t("copy")} className="result-card-copy-button" onClick={copy}>
          <Copy size={14} />
        </IconButton>
        {kind === "image" && (
          <IconButton
            variant="ghost"
            size="xs"
            label={t("pin")}
            className="result-card-pin"
            onClick={() => thenClose(api.pinImage(path))}
          >
            <Images size={14} />
          </IconButton>
        )}
        <IconButton variant="ghost" size="xs" label={t("sendTo")} className="result-card-send" onClick={send}>
          <Send size={14} />
        </IconButton>
        <IconButton
          variant="ghost"
          size="xs"
          label={t("revealFile")}
          className="result-card-reveal"
          onClick={() => thenClose(api.revealFile(path))}
        >
          <FolderSearch size={14} />
        </IconButton>
        <Button variant="primary" size="xs" className="result-card-open" onClick={() => thenClose(api.openInEditor(path))}>
          {t("edit")}
        </Button>
      </div>
      <ProgressBar size="xs" className="result-card-fuse" value={fusePercent(remaining, ttl)} />
    </Surface>
  );
}
