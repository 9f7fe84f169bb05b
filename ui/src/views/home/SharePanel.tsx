import { CircleAlert, LoaderCircle, Radar, RefreshCw, X } from "lucide-react";
import { useEffect, useId, useLayoutEffect, useState, useSyncExternalStore } from "react";
import { api } from "../../bridge/api";
import { isDesktopShell, listen } from "../../bridge/shell";
import { useI18n } from "../../i18n/useI18n";
import { Banner, Button, IconButton, Kbd, ProgressBar, Surface } from "../../kit";
import { classNames } from "../../page/classNames";
import { formatBytes } from "../../page/pageUtils";
import { ShareFiles } from "./ShareFiles";
import { SharePeers } from "./SharePeers";
import { transferFraction } from "./shareModel";
import { createShareStore, isBusy, isShowingTransfer, type ShareBackEnd, type ShareState } from "./shareStore";
import "./sharePanel.css";

export interface SharePanelProps {
  paths: string[];
  onClose: () => void;
  onNotice: (text: string) => void;
}

export const shellShareBackEnd: ShareBackEnd = {
  get inShell() {
    return isDesktopShell();
  },
  refresh: api.shareRefresh,
  send: api.shareSend,
  listen: <T,>(name: string, handler: (payload: T) => void) => listen<T>(name, ({ payload }) => handler(payload)),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
};

/** Sends the chosen files to another copy of Kelto on the local network. */
export function SharePanel({ paths, onClose, onNotice }: SharePanelProps) {
  const { t } = useI18n();
  const titleId = useId();
  const [store] = useState(() => createShareStore(paths, shellShareBackEnd, { onClose, onNotice, t }));
  const state = useSyncExternalStore(store.subscribe, store.get);
  const busy = isBusy(state);

  // A send outlives an Escape: its outcome still reaches the host's newest callbacks.
  useLayoutEffect(() => store.setHost({ onClose, onNotice, t }));
  useEffect(() => store.open(), [store]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") store.close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [store]);

  return (
    <>
      <div className="share-backdrop" onClick={store.closeUnlessBusy} />
      <Surface variant="solid" radius="xl" className="share-panel" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className="share-head">
          <span className="share-head-tile">
            <Radar size={17} className={classNames(state.searching && state.peers.length === 0 && "spin")} />
          </span>
          <h2 id={titleId}>{t("shareTitle")}</h2>
          <IconButton label={t("close")} variant="ghost" size="md" className="share-close" disabled={busy} onClick={onClose}>
            <X size={16} />
          </IconButton>
        </div>
        <ShareFiles paths={paths} state={state} store={store} />
        <SharePeers state={state} store={store} />
        <ShareProgress state={state} />
        {state.failure !== null && (
          <Banner tone="danger" inline role="alert" className="share-error" icon={<CircleAlert size={13} />}>
            {state.failure}
          </Banner>
        )}
        <div className="share-foot">
          <Button variant="outline" size="xs" className="share-refresh" title={t("shareRefresh")} disabled={busy} onClick={store.searchAgain}>
            <RefreshCw size={12} className={classNames(state.searching && "spin")} />
            {state.searching ? t("shareSearching") : t("shareRefresh")}
          </Button>
          <Kbd>Esc</Kbd>
        </div>
      </Surface>
    </>
  );
}

/** The wait for the peer's answer, then the progress of the file in flight. */
function ShareProgress({ state }: { state: ShareState }) {
  const { t } = useI18n();
  const { waitingFor, latest } = state;
  if (waitingFor !== null) {
    return (
      <Surface variant="inset" radius="md" className="share-progress">
        <div className="share-progress-head">
          <span className="share-progress-title">
            <LoaderCircle size={12} className="spin" />
            {t("shareWaiting", { peer: waitingFor })}
          </span>
        </div>
        <ProgressBar indeterminate className="share-bar" />
      </Surface>
    );
  }
  if (!isShowingTransfer(state) || !latest) return null;
  return (
    <Surface variant="inset" radius="md" className="share-progress">
      <div className="share-progress-head">
        <span className="share-progress-title">{t("shareSendingTo", { name: latest.fileName, peer: latest.peerName })}</span>
        <span className="share-progress-bytes">
          {formatBytes(latest.sent)} / {formatBytes(latest.total)}
        </span>
      </div>
      <ProgressBar className="share-bar" value={transferFraction(latest) * 100} />
    </Surface>
  );
}
