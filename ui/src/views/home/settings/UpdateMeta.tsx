import { Monitor, Rss, ShieldCheck } from "lucide-react";
import type { UpdateStatus } from "../../../bridge/types";
import { useI18n } from "../../../i18n/useI18n";
import { Badge, InlineCode } from "../../../kit";
import { architectureLabel } from "./updateView";

export interface UpdateSystemLine {
  platform: string;
  osVersion: string;
  architecture: string;
  appVersion: string;
}

export interface UpdateMetaProps {
  system: UpdateSystemLine | null;
  status: UpdateStatus | null;
  feedUrl: string;
}

/** This machine and the feed, with whether its answers are signed. */
export function UpdateMeta({ system, status, feedUrl }: UpdateMetaProps) {
  const { t } = useI18n();
  return (
    <div className="update-meta">
      <div className="update-meta-line">
        <Monitor size={15} />
        <span className="update-meta-label">{t("updateSystem")}</span>
        {system ? (
          <span className="update-system-host">
            <strong>{system.osVersion || system.platform}</strong>
            <Badge>{architectureLabel(system.architecture)}</Badge>
            <small>Kelto {system.appVersion}</small>
          </span>
        ) : (
          <Badge className="update-system-pending">{t("updateSystemPending")}</Badge>
        )}
      </div>
      <div className="update-meta-line">
        <Rss size={15} />
        <span className="update-meta-label">{t("updateFeed")}</span>
        {status !== null && status.state !== "error" && (
          <Badge plain tone={status.signed ? "success" : "neutral"} className="update-trust">
            <ShieldCheck size={13} />
            {t(status.signed ? "updateSigned" : "updateUnsigned")}
          </Badge>
        )}
        <InlineCode className="update-feed" title={feedUrl || undefined}>
          {feedUrl || t("updateFeedNone")}
        </InlineCode>
      </div>
    </div>
  );
}
