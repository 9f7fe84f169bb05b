import { Package, RefreshCw, ShieldCheck, Sparkles } from "lucide-react";
import { useI18n } from "../../../i18n/useI18n";
import { Badge, Banner, Button, InlineCode, ProgressBar, Section, SectionTitle, Surface, SwitchRow } from "../../../kit";
import { classNames } from "../../../page/classNames";
import { formatBytes } from "../../../page/pageUtils";
import { UpdateActions } from "./UpdateActions";
import { UpdateMeta, type UpdateSystemLine } from "./UpdateMeta";
import { digestText, stateCaption, statusBanner } from "./updateView";
import { useUpdateState } from "./useUpdateState";
import "./updates.css";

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
  const { status, checking, downloading, installError, progress, percent } = update;
  const caption = stateCaption(status);
  const banner = statusBanner(status);
  const offered = status !== null && (status.state === "available" || status.state === "ready");

  return (
    <Section className="updates-panel">
      <UpdateMeta system={system} status={status} feedUrl={feedUrl} />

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

      {offered && <UpdateActions update={update} />}

      <SwitchRow divider label={t("updateAutoCheck")} checked={autoCheck} onChange={onAutoCheckChange} />
      <p className="runtime-summary">{t("updateBody")}</p>
    </Section>
  );
}
