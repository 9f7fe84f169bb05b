import { Check, Download, LoaderCircle, Monitor, Package, RefreshCw, Rss, ShieldCheck, Sparkles, X } from "lucide-react";
import { useI18n } from "../../../i18n/useI18n";
import { Badge, Banner, Button, InlineCode, ProgressBar, Section, SectionTitle, Surface, SwitchRow } from "../../../kit";
import { classNames } from "../../../page/classNames";
import { formatBytes } from "../../../page/pageUtils";
import { architectureLabel, canDownload, digestText, stateCaption, statusBanner } from "./updateView";
import { useUpdateState } from "./useUpdateState";
import "./updates.css";

export interface UpdateSystemLine {
  platform: string;
  osVersion: string;
  architecture: string;
  appVersion: string;
}

export interface UpdatesPanelProps {
  feedUrl: string;
  autoCheck: boolean;
  onAutoCheckChange: (enabled: boolean) => void;
  system: UpdateSystemLine | null;
}

/** The updates tab: this machine and feed, the last check's offer, and check, download, install. */
export function UpdatesPanel({ feedUrl, autoCheck, onAutoCheckChange, system }: UpdatesPanelProps) {
  const { t } = useI18n();
  const update = useUpdateState();
  const { status, checking, downloading, installing, installError, progress, percent } = update;
  const caption = stateCaption(status);
  const banner = statusBanner(status);
  const offered = status !== null && (status.state === "available" || status.state === "ready");

  return (
    <Section className="updates-panel">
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

      <SectionTitle
        icon={<Sparkles size={17} />}
        actions={
          <Button
            variant="quiet"
            size="xs"
            className="update-check"
            disabled={checking || downloading}
            onClick={() => void update.check()}
          >
            <RefreshCw size={13} className={checking ? "spin" : undefined} />
            {checking ? t("updateChecking") : t("updateCheckNow")}
          </Button>
        }
      >
        {t("updates")}
      </SectionTitle>

      <div className="update-status-row">
        <span className={classNames("update-state", `is-${caption.tone}`)}>{t(caption.key)}</span>
        {offered && (
          <span className="update-arrow">
            <Badge tone="success" className="update-new">
              <Sparkles size={13} />
              {status.availableVersion}
            </Badge>
            {status.date && <small className="update-date">{status.date}</small>}
          </span>
        )}
      </div>

      {status?.notes && <p className="update-notes">{status.notes}</p>}

      {status?.fileName && (
        <Surface variant="inset" radius="md" className="update-artifact">
          <Package size={15} />
          <span className="update-artifact-name" title={status.fileName}>
            {status.fileName}
          </span>
          <span className="update-artifact-size">{formatBytes(status.size)}</span>
        </Surface>
      )}

      {percent !== null && (
        <ProgressBar
          tone="success"
          size="lg"
          className="update-progress"
          value={percent}
          label={`${formatBytes(progress?.downloaded ?? 0)} / ${formatBytes(progress?.total ?? 0)}`}
        />
      )}

      {status?.sha256 && (
        <InlineCode className="update-hash" title={status.sha256}>
          <ShieldCheck size={13} />
          {`SHA256 ${digestText(status)}`}
        </InlineCode>
      )}

      {banner === "verified" && (
        <Banner compact tone="success" role="status" className="runtime-error" icon={<ShieldCheck size={15} />}>
          {t("updateVerified")}
        </Banner>
      )}
      {banner === "failure" && (
        <Banner compact tone="danger" role="alert" className="runtime-error">
          {status?.message}
        </Banner>
      )}
      {installError !== null && (
        <Banner compact tone="danger" role="alert" className="runtime-error update-install-error">
          {t(installError)}
        </Banner>
      )}

      {offered && (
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
      )}

      <SwitchRow divider label={t("updateAutoCheck")} checked={autoCheck} onChange={onAutoCheckChange} />
      <p className="runtime-summary">{t("updateBody")}</p>
    </Section>
  );
}
