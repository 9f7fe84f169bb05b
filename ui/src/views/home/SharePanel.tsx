import { X } from "lucide-react";
import { useEffect } from "react";
import { IconButton, Surface } from "../../kit";
import { useI18n } from "../../i18n/useI18n";
import { fileNameOf } from "../../page/pageUtils";

export interface SharePanelProps {
  paths: string[];
  onClose: () => void;
  onNotice: (text: string) => void;
}

/** The send-to-a-device panel's frame; Escape closes it while it is mounted. */
export function SharePanel({ paths, onClose }: SharePanelProps) {
  const { t } = useI18n();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  return (
    <>
      <div className="share-backdrop" onClick={onClose} />
      <Surface
        variant="solid"
        radius="xl"
        className="share-panel"
        role="dialog"
        aria-modal="true"
        aria-label={t("shareTitle")}
      >
        <div className="share-head">
          <h2>{t("shareTitle")}</h2>
          <IconButton label={t("close")} variant="ghost" size="md" onClick={onClose}>
            <X size={16} />
          </IconButton>
        </div>
        <ul className="share-file-list">
          {paths.map((path) => (
            <li key={path} className="share-file-row" title={path}>
              {fileNameOf(path)}
            </li>
          ))}
        </ul>
      </Surface>
    </>
  );
}
