import { FolderOpen, FolderSearch } from "lucide-react";
import { api } from "../../../bridge/api";
import type { OutputKind } from "../../../bridge/types";
import { useI18n } from "../../../i18n/useI18n";
import { Button, InlineCode, Surface } from "../../../kit";

export interface OutputFolderRowProps {
  label: string;
  kind: OutputKind;
  path: string;
  onChoose: (kind: OutputKind) => void;
  onReset: (kind: OutputKind) => void;
}

/** One output folder: its path, reset, choose and reveal. */
export function OutputFolderRow({ label, kind, path, onChoose, onReset }: OutputFolderRowProps) {
  const { t } = useI18n();
  return (
    <Surface variant="inset" radius="md" className="settings-output" data-kind={kind}>
      <div className="settings-output-head">
        <span>{label}</span>
        <Button variant="quiet" size="xs" onClick={() => onReset(kind)}>
          {t("reset")}
        </Button>
      </div>
      <InlineCode className="settings-path" title={path}>
        <FolderOpen size={16} />
        <span>{path}</span>
      </InlineCode>
      <div className="settings-output-actions">
        <Button variant="secondary" size="sm" className="settings-choose" onClick={() => onChoose(kind)}>
          <FolderSearch size={15} />
          {t("chooseFolder")}
        </Button>
        <Button
          variant="secondary"
          size="sm"
          className="settings-reveal"
          onClick={() => api.revealOutputDirectory(kind).catch(() => undefined)}
        >
          {t("revealFolder")}
        </Button>
      </div>
    </Surface>
  );
}
