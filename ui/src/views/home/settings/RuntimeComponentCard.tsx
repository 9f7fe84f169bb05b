import { Check, Download, LoaderCircle, X } from "lucide-react";
import type { RuntimeComponent } from "../../../bridge/types";
import { useI18n } from "../../../i18n/useI18n";
import { Badge, Button, InlineCode, Surface, type StatusTone } from "../../../kit";
import { classNames } from "../../../page/classNames";

function sourceTone(source: string): StatusTone {
  if (source === "bundled") return "accent";
  if (source === "system") return "success";
  return "info";
}

export interface RuntimeComponentCardProps {
  component: RuntimeComponent;
  /** An inspection or an installation runs: no other installation may start. */
  busy: boolean;
  beingInstalled: boolean;
  onInstall: (id: string) => void;
}

/** One component: where it comes from, whether it is there, its version and path, and its install. */
export function RuntimeComponentCard({ component, busy, beingInstalled, onInstall }: RuntimeComponentCardProps) {
  const { t } = useI18n();
  const missingInstallable = !component.available && component.installable;
  return (
    <Surface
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
          onClick={() => onInstall(component.id)}
        >
          {beingInstalled ? <LoaderCircle size={14} className="spin" /> : <Download size={14} />}
          {beingInstalled ? t("runtimeInstalling") : t("runtimeInstall")}
        </Button>
      )}
    </Surface>
  );
}
