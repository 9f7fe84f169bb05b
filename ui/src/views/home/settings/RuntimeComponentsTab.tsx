import { Check, Copy, Cpu, Download, LoaderCircle, RotateCw, X } from "lucide-react";
import { useState } from "react";
import { writeClipboardText } from "../../../bridge/shell";
import type { RuntimeComponent } from "../../../bridge/types";
import { useI18n } from "../../../i18n/useI18n";
import { Badge, Banner, Button, InlineCode, Section, SectionTitle, Surface, type StatusTone } from "../../../kit";
import { classNames } from "../../../page/classNames";
import type { RuntimeState } from "./useRuntimeState";

const groups = [
  ["documents", "runtimeDocuments"],
  ["graphics", "runtimeGraphics"],
  ["video", "runtimeVideo"],
  ["capture", "runtimeCapture"],
  ["ocr", "runtimeOcr"],
] as const;

function sourceTone(source: string): StatusTone {
  if (source === "bundled") return "accent";
  if (source === "system") return "success";
  return "info";
}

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

  const card = (component: RuntimeComponent) => {
    const missingInstallable = !component.available && component.installable;
    const beingInstalled = installing.includes(component.id);
    return (
      <Surface
        key={component.id}
        radius="md"
        variant={component.available ? "inset" : "danger"}
        className="runtime-component"
        data-component={component.id}
      >
        <div className="runtime-component-head">
          <strong>{component.name}</strong>
          <Badge tone={sourceTone(component.source)} className={classNames("runtime-source", `is-${component.source}`)}>
            {t(`runtimeSource_${component.source}`)}
          </Badge>
        </div>
        <div className="runtime-component-meta">
          {component.available ? (
            <Badge plain tone="success" className="runtime-status">
              <Check size={13} />
              {t("runtimeAvailable")}
            </Badge>
          ) : (
            <Badge plain tone="danger" className="runtime-status">
              <X size={13} />
              {t("runtimeMissing")}
            </Badge>
          )}
          {component.version && (
            <span className="runtime-version" title={component.version}>
              {component.version}
            </span>
          )}
        </div>
        {component.path ? (
          <InlineCode className="runtime-path" title={component.path}>
            {component.path}
          </InlineCode>
        ) : component.source === "bundled" ? (
          <div className="runtime-bundled">{t("runtimeBundledInApp")}</div>
        ) : null}
        {missingInstallable && (
          <Button
            variant="outline"
            size="sm"
            className="runtime-install"
            disabled={busy}
            onClick={() => void runtime.install([component.id])}
          >
            {beingInstalled ? <LoaderCircle size={14} className="spin" /> : <Download size={14} />}
            {beingInstalled ? t("runtimeInstalling") : t("runtimeInstall")}
          </Button>
        )}
      </Surface>
    );
  };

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
              {members.map(card)}
            </div>
          );
        })}
    </Section>
  );
}
