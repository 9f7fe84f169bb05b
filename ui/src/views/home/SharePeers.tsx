import { Apple, Laptop, LoaderCircle, Monitor, Radar } from "lucide-react";
import type { DragEvent } from "react";
import type { SharePeer } from "../../bridge/types";
import { useI18n } from "../../i18n/useI18n";
import { Button, EmptyState } from "../../kit";
import { classNames } from "../../page/classNames";
import { platformOf, SHARE_PATHS_TYPE, type PlatformIcon } from "./shareModel";
import { isBusy, type ShareState, type ShareStore } from "./shareStore";

const platformIcons: Record<PlatformIcon, typeof Apple> = { apple: Apple, monitor: Monitor, laptop: Laptop };

export interface SharePeersProps {
  state: ShareState;
  store: ShareStore;
}

/** One card per peer, which sends on a click or a drop; the empty state while there is none. */
export function SharePeers({ state, store }: SharePeersProps) {
  const { t } = useI18n();
  const busy = isBusy(state);
  const { peers, searching, sendingTo, dropTarget, selection } = state;

  if (peers.length === 0) {
    return (
      <EmptyState
        className="share-empty"
        glyph={searching ? <LoaderCircle size={20} className="spin" /> : <Radar size={20} />}
        title={searching ? t("shareSearching") : t("shareNoPeers")}
      />
    );
  }

  const onDragEnter = (event: DragEvent<HTMLElement>, peer: SharePeer) => {
    if (store.enterCard(peer.id)) event.preventDefault();
  };

  const onDragOver = (event: DragEvent<HTMLElement>) => {
    if (busy) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
  };

  const onDragLeave = (event: DragEvent<HTMLElement>, peer: SharePeer) => {
    const into = event.relatedTarget;
    if (into instanceof Node && event.currentTarget.contains(into)) return;
    store.leaveCard(peer.id);
  };

  const onDrop = (event: DragEvent<HTMLElement>, peer: SharePeer) => {
    event.preventDefault();
    store.drop(peer, event.dataTransfer.getData(SHARE_PATHS_TYPE));
  };

  return (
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
            onClick={() => void store.sendSelection(peer)}
            onDragEnter={(event) => onDragEnter(event, peer)}
            onDragOver={onDragOver}
            onDragLeave={(event) => onDragLeave(event, peer)}
            onDrop={(event) => onDrop(event, peer)}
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
  );
}
