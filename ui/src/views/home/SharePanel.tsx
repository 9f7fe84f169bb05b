import {
  Apple,
  CircleAlert,
  File,
  GripVertical,
  Laptop,
  LoaderCircle,
  Monitor,
  Radar,
  RefreshCw,
  X,
} from "lucide-react";
import { useEffect, useId, useRef, useState, type DragEvent } from "react";
import { api } from "../../bridge/api";
import { isDesktopShell, listen } from "../../bridge/shell";
import type { SharePeer, ShareSendResult, ShareTransferEvent } from "../../bridge/types";
import { useI18n } from "../../i18n/useI18n";
import { Banner, Button, Checkbox, EmptyState, IconButton, Kbd, ProgressBar, Surface } from "../../kit";
import { classNames } from "../../page/classNames";
import { fileNameOf, folderOf, formatBytes } from "../../page/pageUtils";
import {
  droppedPaths,
  platformOf,
  SHARE_PATHS_TYPE,
  shareFailureKey,
  togglePath,
  transferFraction,
  type PlatformIcon,
} from "./shareModel";
import "./sharePanel.css";
import { subscriptionSet } from "./subscriptions";

const SEARCH_MS = 4000;

export interface SharePanelProps {
  paths: string[];
  onClose: () => void;
  onNotice: (text: string) => void;
}

const platformIcons: Record<PlatformIcon, typeof Apple> = { apple: Apple, monitor: Monitor, laptop: Laptop };

/** Sends the chosen files to another copy of Kelto on the local network. */
export function SharePanel({ paths, onClose, onNotice }: SharePanelProps) {
  const { t } = useI18n();
  const titleId = useId();
  const [peers, setPeers] = useState<SharePeer[]>([]);
  const [searching, setSearching] = useState(true);
  const [sendingTo, setSendingTo] = useState<string | null>(null);
  const [latest, setLatest] = useState<ShareTransferEvent | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  // Later changes of the host's paths do not change what is selected.
  const [selection, setSelection] = useState<string[]>(() => [...paths]);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [waitingFor, setWaitingFor] = useState<string | null>(null);
  const inFlight = useRef(false);
  const searchTimers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const gone = useRef(false);
  // A send outlives an Escape: its outcome still reaches the host's newest callbacks.
  const host = useRef({ onClose, onNotice });
  host.current = { onClose, onNotice };
  const tRef = useRef(t);
  tRef.current = t;

  const showing = latest?.state === "sending";
  const busy = sendingTo !== null || showing;
  const allSelected = paths.length > 0 && selection.length === paths.length;

  const endSearchLater = () => {
    const timer = setTimeout(() => {
      searchTimers.current.delete(timer);
      if (!gone.current) setSearching(false);
    }, SEARCH_MS);
    searchTimers.current.add(timer);
  };

  const refresh = () => {
    api.shareRefresh().then(
      (list) => {
        if (gone.current) return;
        setPeers(list);
        if (list.length > 0) setSearching(false);
      },
      () => {
        if (!gone.current) setSearching(false);
      },
    );
    endSearchLater();
  };

  useEffect(() => {
    gone.current = false;
    if (!isDesktopShell()) {
      setSearching(false);
      return;
    }
    const subscriptions = subscriptionSet();
    subscriptions.keep(
      listen<SharePeer[]>("share://peers", ({ payload }) => {
        const list = Array.isArray(payload) ? payload : [];
        setPeers(list);
        if (list.length > 0) setSearching(false);
      }),
    );
    // Not matched to the send by id: any transfer while in flight ends the wait.
    subscriptions.keep(
      listen<ShareTransferEvent>("share://transfer", ({ payload }) => {
        if (!inFlight.current || !payload) return;
        setWaitingFor(null);
        setLatest(payload);
      }),
    );
    refresh();
    const timers = searchTimers.current;
    return () => {
      gone.current = true;
      timers.forEach((timer) => clearTimeout(timer));
      timers.clear();
      subscriptions.releaseAll();
    };
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") host.current.onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const searchAgain = () => {
    setSearching(true);
    setFailure(null);
    if (!isDesktopShell()) {
      setSearching(false);
      return;
    }
    refresh();
  };

  const send = async (peer: SharePeer, list: string[]) => {
    if (inFlight.current || list.length === 0) return;
    inFlight.current = true;
    setSendingTo(peer.id);
    setFailure(null);
    setLatest(null);
    setWaitingFor(peer.name);
    let results: ShareSendResult[];
    try {
      results = await api.shareSend(peer.id, list);
    } catch (error) {
      setLatest(null);
      setWaitingFor(null);
      const subject = list.length > 1 ? tRef.current("shareFilesCount", { count: list.length }) : fileNameOf(list[0]);
      setFailure(tRef.current(shareFailureKey(error), { name: subject, peer: peer.name }));
      inFlight.current = false;
      setSendingTo(null);
      return;
    }
    setLatest(null);
    setWaitingFor(null);
    const first = results[0];
    const peerName = first?.peer ?? peer.name;
    host.current.onNotice(
      results.length > 1
        ? tRef.current("shareSentMany", { count: results.length, peer: peerName })
        : tRef.current("shareSent", { name: first?.name ?? fileNameOf(list[0]), peer: peerName }),
    );
    inFlight.current = false;
    setSendingTo(null);
    host.current.onClose();
  };

  const onRowDragStart = (event: DragEvent<HTMLElement>, path: string) => {
    if (busy) {
      event.preventDefault();
      return;
    }
    const dragged = selection.includes(path) ? selection : [path];
    event.dataTransfer.effectAllowed = "copy";
    event.dataTransfer.setData(SHARE_PATHS_TYPE, JSON.stringify(dragged));
  };

  const onCardDragEnter = (event: DragEvent<HTMLElement>, peer: SharePeer) => {
    if (busy) return;
    event.preventDefault();
    setDropTarget(peer.id);
  };

  const onCardDragOver = (event: DragEvent<HTMLElement>) => {
    if (busy) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
  };

  const onCardDragLeave = (event: DragEvent<HTMLElement>, peer: SharePeer) => {
    const into = event.relatedTarget;
    if (into instanceof Node && event.currentTarget.contains(into)) return;
    setDropTarget((current) => (current === peer.id ? null : current));
  };

  const onCardDrop = (event: DragEvent<HTMLElement>, peer: SharePeer) => {
    event.preventDefault();
    setDropTarget(null);
    const list = droppedPaths(event.dataTransfer.getData(SHARE_PATHS_TYPE), selection);
    if (list.length > 0) void send(peer, list);
  };

  const closeUnlessBusy = () => {
    if (!busy) onClose();
  };

  return (
    <>
      <div className="share-backdrop" onClick={closeUnlessBusy} />
      <Surface
        variant="solid"
        radius="xl"
        className="share-panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
      >
        <div className="share-head">
          <span className="share-head-tile">
            <Radar size={17} className={classNames(searching && peers.length === 0 && "spin")} />
          </span>
          <h2 id={titleId}>{t("shareTitle")}</h2>
          <IconButton label={t("close")} variant="ghost" size="md" className="share-close" disabled={busy} onClick={onClose}>
            <X size={16} />
          </IconButton>
        </div>

        <Surface variant="inset" radius="md" className="share-files" aria-label={t("shareFiles")}>
          <div className="share-files-head">
            <strong>{t("shareFiles")}</strong>
            <span className="share-count">{t("shareSelectionCount", { selected: selection.length, total: paths.length })}</span>
            {paths.length > 1 && (
              <Checkbox
                className="share-select-all"
                checked={allSelected}
                onChange={() => setSelection(allSelected ? [] : [...paths])}
              >
                {t("shareSelectAll")}
              </Checkbox>
            )}
          </div>
          <div className="share-file-list" role="group" aria-label={t("shareFiles")}>
            {paths.map((path, index) => {
              const checked = selection.includes(path);
              return (
                <Checkbox
                  key={`${index}:${path}`}
                  className={classNames("share-file-row", checked && "is-checked")}
                  title={path}
                  checked={checked}
                  disabled={busy}
                  draggable={!busy}
                  onDragStart={(event) => onRowDragStart(event, path)}
                  onChange={() => setSelection((current) => togglePath(current, path))}
                >
                  <File size={13} className="share-file-icon" />
                  <span className="share-file-text">
                    <span className="share-file-name">{fileNameOf(path)}</span>
                    <span className="share-file-folder">{folderOf(path)}</span>
                  </span>
                  <GripVertical size={14} className="share-file-grip" />
                </Checkbox>
              );
            })}
          </div>
        </Surface>

        {peers.length === 0 ? (
          <EmptyState
            className="share-empty"
            glyph={searching ? <LoaderCircle size={20} className="spin" /> : <Radar size={20} />}
            title={searching ? t("shareSearching") : t("shareNoPeers")}
          />
        ) : (
          <div className="share-grid">
            {peers.map((peer) => {
              const platform = platformOf(peer.platform);
              const Icon = platformIcons[platform.icon];
              const target = sendingTo === peer.id;
              return (
                <Button
                  key={peer.id}
                  variant="card"
                  size="lg"
                  className={classNames("share-peer", dropTarget === peer.id && "is-drop-target")}
                  active={target}
                  title={peer.address}
                  disabled={selection.length === 0 || (busy && !target)}
                  onClick={() => void send(peer, selection)}
                  onDragEnter={(event) => onCardDragEnter(event, peer)}
                  onDragOver={onCardDragOver}
                  onDragLeave={(event) => onCardDragLeave(event, peer)}
                  onDrop={(event) => onCardDrop(event, peer)}
                >
                  <span className="share-avatar" data-platform={platform.icon}>
                    {target ? <LoaderCircle size={20} className="spin" /> : <Icon size={20} />}
                  </span>
                  <span className="share-peer-name">{peer.name}</span>
                  <span className="share-peer-platform">{t(platform.key)}</span>
                </Button>
              );
            })}
          </div>
        )}

        {waitingFor !== null ? (
          <Surface variant="inset" radius="md" className="share-progress">
            <div className="share-progress-head">
              <span className="share-progress-title">
                <LoaderCircle size={12} className="spin" />
                {t("shareWaiting", { peer: waitingFor })}
              </span>
            </div>
            <ProgressBar indeterminate className="share-bar" />
          </Surface>
        ) : showing && latest ? (
          <Surface variant="inset" radius="md" className="share-progress">
            <div className="share-progress-head">
              <span className="share-progress-title">
                {t("shareSendingTo", { name: latest.fileName, peer: latest.peerName })}
              </span>
              <span className="share-progress-bytes">
                {formatBytes(latest.sent)} / {formatBytes(latest.total)}
              </span>
            </div>
            <ProgressBar className="share-bar" value={transferFraction(latest) * 100} />
          </Surface>
        ) : null}

        {failure !== null && (
          <Banner tone="danger" inline role="alert" className="share-error" icon={<CircleAlert size={13} />}>
            {failure}
          </Banner>
        )}

        <div className="share-foot">
          <Button variant="outline" size="xs" className="share-refresh" title={t("shareRefresh")} disabled={busy} onClick={searchAgain}>
            <RefreshCw size={12} className={classNames(searching && "spin")} />
            {searching ? t("shareSearching") : t("shareRefresh")}
          </Button>
          <Kbd>Esc</Kbd>
        </div>
      </Surface>
    </>
  );
}
