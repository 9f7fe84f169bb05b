import { Copy, Film, FolderSearch, Images, Send } from "lucide-react";
import { useEffect, useState, useSyncExternalStore } from "react";
import { api } from "../../bridge/api";
import {
  closeCurrentWindow,
  DRAG_REGION_ATTRIBUTE,
  emitTo,
  toAssetUrl,
  writeClipboardImage,
  writeClipboardText,
} from "../../bridge/shell";
import { translate } from "../../i18n/language";
import { useI18n } from "../../i18n/useI18n";
import { Button, IconButton, MiddleEllipsis, ProgressBar, Surface } from "../../kit";
import { fileNameOf } from "../../page/pageUtils";
import { windowTimers } from "../../page/observable";
import { fusePercent, hasThumbnail, parseResultCardInfo } from "./resultCardInfo";
import { createResultCardStore } from "./resultCardStore";
import "./resultCard.css";

function closeWindow() {
  closeCurrentWindow().catch(() => undefined);
}

/** A small card for a saved screenshot or recording, with its next steps; it closes itself. */
export function ResultCardView() {
  const { t } = useI18n();
  const [store] = useState(() =>
    createResultCardStore({
      info: parseResultCardInfo(new URLSearchParams(location.search).get("info")),
      api,
      writeClipboardImage,
      writeClipboardText,
      emitTo,
      close: closeWindow,
      timers: windowTimers,
      clock: () => performance.now(),
      t: translate,
    }),
  );
  useEffect(() => store.start(), [store]);
  const { remaining, thumbFailed, message } = useSyncExternalStore(store.subscribe, store.get);
  const info = store.info;

  if (!info) return null;
  const { path, kind } = info;

  return (
    <Surface
      variant="solid"
      radius="lg"
      className="result-card"
      role="status"
      aria-label={t("captureSaved")}
      onPointerEnter={store.pointerEntered}
      onPointerLeave={store.pointerLeft}
    >
      <div className={`result-card-thumb ${kind}`}>
        {hasThumbnail(info) && !thumbFailed ? (
          <img src={toAssetUrl(path)} alt="" draggable={false} onError={store.thumbFailed} />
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
        <IconButton variant="ghost" size="xs" label={t("copy")} className="result-card-copy-button" onClick={store.copy}>
          <Copy size={14} />
        </IconButton>
        {kind === "image" && (
          <IconButton
            variant="ghost"
            size="xs"
            label={t("pin")}
            className="result-card-pin"
            onClick={store.pin}
          >
            <Images size={14} />
          </IconButton>
        )}
        <IconButton variant="ghost" size="xs" label={t("sendTo")} className="result-card-send" onClick={store.send}>
          <Send size={14} />
        </IconButton>
        <IconButton
          variant="ghost"
          size="xs"
          label={t("revealFile")}
          className="result-card-reveal"
          onClick={store.reveal}
        >
          <FolderSearch size={14} />
        </IconButton>
        <Button variant="primary" size="xs" className="result-card-open" onClick={store.edit}>
          {t("edit")}
        </Button>
      </div>
      <ProgressBar size="xs" className="result-card-fuse" value={fusePercent(remaining, store.ttl)} />
    </Surface>
  );
}
