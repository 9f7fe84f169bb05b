import { File, FileImage, FileText, FileVideo, FolderSearch, Pin, Send, Star, X } from "lucide-react";
import { useEffect, useRef, useState, type DragEvent, type RefObject } from "react";
import { api } from "../../bridge/api";
import { isDesktopShell, toAssetUrl } from "../../bridge/shell";
import type { HistoryEntry } from "../../bridge/types";
import { historyStore } from "../../history/historyStore";
import { useI18n } from "../../i18n/useI18n";
import { Button, IconButton, MiddleEllipsis } from "../../kit";
import { classNames } from "../../page/classNames";
import { fileNameOf, folderOf, timeAgo } from "../../page/pageUtils";
import { showDragGhost } from "./dragGhost";
import { hasThumbnail, shareDragData } from "./recentList";

const ignore = () => undefined;

export interface RecentItemProps {
  entry: HistoryEntry;
  onSend: (paths: string[]) => void;
  onDragStart: (path: string) => void;
  onDragEnd: (event: DragEvent) => void;
}

/** One row of the recent list: open, pin, send, reveal, pin on screen, forget; and a drag source. */
export function RecentItem({ entry, onSend, onDragStart, onDragEnd }: RecentItemProps) {
  const { t } = useI18n();
  const iconRef = useRef<HTMLSpanElement>(null);
  const { path, pinned } = entry;
  const name = fileNameOf(path);

  const startDrag = (event: DragEvent<HTMLDivElement>) => {
    event.dataTransfer.effectAllowed = "copy";
    onDragStart(path);
    showDragGhost(event.dataTransfer, name, iconRef.current?.querySelector("img") ?? null);
    if (isDesktopShell()) api.standDownRadial().catch(ignore);
    for (const [type, value] of shareDragData(path)) event.dataTransfer.setData(type, value);
  };

  return (
    <div
      className={classNames("home-recent", pinned && "is-pinned")}
      title={path}
      draggable
      onDragStart={startDrag}
      onDragEnd={onDragEnd}
    >
      <Button variant="plain" className="home-recent-main" title={t("open")} onClick={() => api.openInEditor(path).catch(ignore)}>
        <RecentIcon entry={entry} iconRef={iconRef} />
        <span className="home-recent-copy">
          <MiddleEllipsis as="strong" text={name} />
          <small>
            <span className="home-recent-when">{timeAgo(entry.at, t)} · </span>
            <MiddleEllipsis className="home-recent-folder" text={folderOf(path)} extension={false} />
          </small>
        </span>
      </Button>
      <span className="home-recent-actions">
        <IconButton
          size="xs"
          label={t(pinned ? "unpinFromRecent" : "pinToRecent")}
          active={pinned}
          aria-pressed={pinned}
          onClick={() => historyStore.setPinned(path, !pinned).catch(ignore)}
        >
          <Star size={15} fill={pinned ? "currentColor" : "none"} />
        </IconButton>
        <IconButton size="xs" label={t("sendTo")} onClick={() => onSend([path])}>
          <Send size={15} />
        </IconButton>
        <IconButton size="xs" label={t("revealFile")} onClick={() => api.revealFile(path).catch(ignore)}>
          <FolderSearch size={15} />
        </IconButton>
        {entry.kind === "image" && (
          <IconButton size="xs" label={t("pin")} onClick={() => api.pinImage(path).catch(ignore)}>
            <Pin size={15} />
          </IconButton>
        )}
        <IconButton size="xs" label={t("forget")} onClick={() => historyStore.remove(path).catch(ignore)}>
          <X size={15} />
        </IconButton>
      </span>
    </div>
  );
}

const kindIcons = { image: FileImage, video: FileVideo, text: FileText } as const;

function RecentIcon({ entry, iconRef }: { entry: HistoryEntry; iconRef: RefObject<HTMLSpanElement | null> }) {
  const [failed, setFailed] = useState(false);
  const near = useNearViewport(iconRef);
  const thumbnail = hasThumbnail(entry) && !failed && near;
  const KindIcon = Object.prototype.hasOwnProperty.call(kindIcons, entry.kind)
    ? kindIcons[entry.kind as keyof typeof kindIcons]
    : File;
  return (
    <span ref={iconRef} className={classNames("home-recent-icon", entry.kind)}>
      {thumbnail ? (
        <img
          src={isDesktopShell() ? toAssetUrl(entry.path) : entry.path}
          alt=""
          loading="lazy"
          draggable={false}
          onError={() => setFailed(true)}
        />
      ) : (
        <KindIcon size={17} />
      )}
      {entry.pinned && (
        <span className="home-recent-favorite" aria-hidden="true">
          <Star size={9} strokeWidth={2.4} fill="currentColor" />
        </span>
      )}
    </span>
  );
}

/** Whether the element lies within 320 px of the visible part of its recent list. */
function useNearViewport(ref: RefObject<HTMLElement | null>): boolean {
  const [near, setNear] = useState(() => typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (records) => {
        for (const record of records) setNear(record.isIntersecting);
      },
      { root: element.closest(".home-recent-list"), rootMargin: "320px 0px 320px 0px" },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return near;
}
