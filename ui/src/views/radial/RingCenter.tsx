import { CircleAlert, LoaderCircle, X } from "lucide-react";
import type { FileInfo } from "../../bridge/types";
import { IconButton } from "../../kit";
import { classNames } from "../../page/classNames";
import { formatBytes } from "../../page/pageUtils";
import { kindIcon } from "./radialModel";

export interface RingCenterProps {
  fileInfo: readonly FileInfo[];
  formats: boolean;
  busy: boolean;
  hint: string | null;
  error: string | null;
  t: (key: string) => string;
  onCloseError: () => void;
}

/** The text of the blue file pill: the first file's name, or the count of several. */
export function filePillText(fileInfo: readonly FileInfo[], t: (key: string) => string): string {
  if (fileInfo.length > 1) return `${fileInfo.length} ${t("files")}`;
  return fileInfo[0]?.name ?? "";
}

function FileVisual({ fileInfo }: { fileInfo: readonly FileInfo[] }) {
  const first = fileInfo[0];
  if (fileInfo.length > 1) {
    const cards = fileInfo.slice(0, 3);
    return (
      <div className={`radial-file-stack stack-${cards.length}`}>
        {cards.map((info, index) => {
          const Icon = kindIcon(info.kind);
          return (
            <div key={index} className={`radial-stack-card card-${index}`}>
              <Icon size={34} strokeWidth={1.6} aria-hidden />
            </div>
          );
        })}
      </div>
    );
  }
  if (first?.preview) return <img className="radial-preview" src={first.preview} alt="" draggable={false} />;
  const Icon = kindIcon(first?.kind ?? "other");
  return (
    <div className="radial-fallback">
      <Icon size={42} strokeWidth={1.5} aria-hidden />
    </div>
  );
}

export function RingCenter({ fileInfo, formats, busy, hint, error, t, onCloseError }: RingCenterProps) {
  const pill = filePillText(fileInfo, t);
  const total = fileInfo.reduce((sum, info) => sum + (Number.isFinite(info.size) ? info.size : 0), 0);
  return (
    <div className={classNames("radial-center", formats && "is-formats", busy && "is-busy", !busy && error && "has-error")}>
      <FileVisual fileInfo={fileInfo} />
      <div className="radial-center-info">
        <span className="radial-file-pill" title={pill}>
          {pill}
        </span>
        <span className="radial-size-pill">{fileInfo.length > 0 ? formatBytes(total) : "—"}</span>
      </div>
      {busy ? (
        <div className="radial-progress" role="status" aria-live="polite" aria-label={hint ?? t("processing")}>
          <div className="radial-progress-ring" />
          <div className="radial-progress-body">
            <LoaderCircle className="spin" size={22} aria-hidden />
            <span className="radial-progress-text">{hint ?? t("processing")}</span>
          </div>
        </div>
      ) : error ? (
        <div className="radial-error" role="alert">
          <CircleAlert size={24} strokeWidth={1.8} aria-hidden />
          <strong className="radial-error-title">{t("actionFailed")}</strong>
          <div className="radial-error-message">{error}</div>
          <IconButton className="radial-error-close" label={t("close")} variant="secondary" size="xs" onClick={onCloseError}>
            <X size={14} aria-hidden />
          </IconButton>
        </div>
      ) : null}
    </div>
  );
}
