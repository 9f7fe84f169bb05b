import { Check, Download, LoaderCircle, X } from "lucide-react";
import { useI18n } from "../../../i18n/useI18n";
import { Button } from "../../../kit";
import { canDownload } from "./updateView";
import type { UpdateState } from "./useUpdateState";

/** Download while an update is offered; once it is ready, install or discard it. */
export function UpdateActions({ update }: { update: UpdateState }) {
  const { t } = useI18n();
  const { status, downloading, installing } = update;
  if (status === null) return null;
  return (
    <div className="update-actions">
      {status.state === "available" && (
        <Button
          variant="primary"
          size="md"
          disabled={downloading || !canDownload(status)}
          onClick={() => void update.download()}
        >
          {downloading ? <LoaderCircle size={15} className="spin" /> : <Download size={15} />}
          {downloading ? t("updateDownloading") : t("updateDownload")}
        </Button>
      )}
      {status.state === "ready" && (
        <Button variant="primary" size="md" disabled={installing} onClick={() => void update.install()}>
          {installing ? <LoaderCircle size={15} className="spin" /> : <Check size={15} />}
          {installing ? t("updateInstalling") : t("updateInstall")}
        </Button>
      )}
      {status.state === "ready" && !installing && (
        <Button variant="secondary" size="md" onClick={() => void update.clear()}>
          <X size={15} />
          {t("updateDiscard")}
        </Button>
      )}
    </div>
  );
}
