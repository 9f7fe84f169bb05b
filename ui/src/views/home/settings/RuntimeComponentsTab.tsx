import { Check, Copy, Cpu, Download, LoaderCircle, RotateCw } from "lucide-react";
import { useState } from "react";
import { writeClipboardText } from "../../../bridge/shell";
import { useI18n } from "../../../i18n/useI18n";
import { Banner, Button, InlineCode, Section, SectionTitle } from "../../../kit";
import { RuntimeComponentCard } from "./RuntimeComponentCard";
import type { RuntimeState } from "./runtimeStore";

const groups = [
  ["documents", "runtimeDocuments"],
  ["graphics", "runtimeGraphics"],
  ["video", "runtimeVideo"],
  ["capture", "runtimeCapture"],
  ["ocr", "runtimeOcr"],
] as const;

/** The runtime components tab: every component by group, installs, and the way to install by hand. */
export function RuntimeComponentsTab({ runtime }: { runtime: RuntimeState }) {
  const { t } = useI18n();
  const { info, inspecting, installing, error, manualCommand } = runtime;
  // The command last put on the clipboard: its button says so until another command shows.
  const [copied, setCopied] = useState<string | null>(null);
  const copyManualCommand = (command: string) =>
    writeClipboardText(command).then(
      () => setCopied(command),
      () => undefined,
    );
  const busy = inspecting || installing.length > 0;
  const missing = (info?.components ?? []).filter((c) => !c.available && c.installable);

  return (
    <Section>
      <SectionTitle
        icon={<Cpu size={17} />}
        actions={
          <div className="runtime-head-actions">
            {missing.length > 1 && (
              <Button
                variant="outline"
                size="sm"
                className="runtime-install-all"
                disabled={busy}
                onClick={() => void runtime.install(missing.map((c) => c.id))}
              >
                {installing.length > 0 ? <LoaderCircle size={14} className="spin" /> : <Download size={14} />}
                {installing.length > 0 ? t("runtimeInstalling") : t("runtimeInstallAll", { count: missing.length })}
              </Button>
            )}
            <Button variant="quiet" size="xs" className="runtime-refresh" disabled={busy} onClick={() => void runtime.inspect()}>
              <RotateCw size={13} className={inspecting ? "spin" : undefined} />
              {inspecting ? t("runtimeChecking") : t("runtimeRefresh")}
            </Button>
          </div>
        }
      >
        {t("runtimeComponents")}
      </SectionTitle>
      <p className="runtime-summary">{t("runtimeSummary")}</p>
      {error !== null && (
        <Banner
          compact
          tone="danger"
          role="alert"
          className="runtime-error"
          action={
            manualCommand !== null ? (
              <Button
                variant="secondary"
                size="xs"
                className="runtime-copy-command"
                onClick={() => void copyManualCommand(manualCommand)}
              >
                {copied === manualCommand ? <Check size={13} /> : <Copy size={13} />}
                {copied === manualCommand ? t("copied") : t("runtimeOpenWinget")}
              </Button>
            ) : undefined
          }
        >
          {error}
          {manualCommand !== null && <InlineCode className="runtime-manual-command">{manualCommand}</InlineCode>}
        </Banner>
      )}
      {inspecting && info === null && (
        <Banner tone="neutral" icon={<LoaderCircle size={16} className="spin" />}>
          {t("runtimeChecking")}
        </Banner>
      )}
      {info &&
        groups.map(([id, caption]) => {
          const members = info.components.filter((c) => c.category === id);
          if (members.length === 0) return null;
          return (
            <div key={id} className="runtime-group" data-group={id}>
              <div className="runtime-group-title">{t(caption)}</div>
              {members.map((component) => (
                <RuntimeComponentCard
                  key={component.id}
                  component={component}
                  busy={busy}
                  beingInstalled={installing.includes(component.id)}
                  onInstall={(id) => void runtime.install([id])}
                />
              ))}
            </div>
          );
        })}
    </Section>
  );
}
