import { Check, FolderOpen, Keyboard, LoaderCircle, RotateCw, Scan, ShieldCheck, X, type LucideIcon } from "lucide-react";
import { useEffect, useState } from "react";
import { api } from "../../../bridge/api";
import { useI18n } from "../../../i18n/useI18n";
import { Badge, Button, InlineCode, Surface } from "../../../kit";
import { classNames } from "../../../page/classNames";
import { isMacPlatform } from "../../../page/pageUtils";
import { useObservable } from "../../../page/useObservable";
import { createSetupChecks, type ChecklistRow, type RowAction, type RowId, type RowState } from "./setupChecks";

const rowIcons: Record<RowId, LucideIcon> = { capture: Scan, folders: FolderOpen, shortcuts: Keyboard, tools: ShieldCheck };

export interface SetupChecklistProps {
  onDone: () => void;
  onOpenRuntime: () => void;
}

/** The first-run dialog: the four checks, their results and the way to start. */
export function SetupChecklist({ onDone, onOpenRuntime }: SetupChecklistProps) {
  const { t } = useI18n();
  const [checks] = useState(() => createSetupChecks(api, isMacPlatform));
  const { rows, folders } = useObservable(checks);
  useEffect(() => checks.start(), [checks]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onDone();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onDone]);

  const act = (action: RowAction) => (action === "runtimeOpenPanel" ? onOpenRuntime() : checks.act(action));

  return (
    <div className="setup-scrim" role="dialog" aria-modal="true" aria-label={t("setupTitle")}>
      <Surface variant="solid" radius="lg" className="setup-card">
        <div className="setup-head">
          <div>
            <h2>{t("setupTitle")}</h2>
            <p>{t("setupIntro")}</p>
          </div>
          <Button variant="outline" size="xs" className="setup-recheck" onClick={checks.recheck}>
            <RotateCw size={13} />
            {t("setupRecheck")}
          </Button>
        </div>
        <div className="setup-list">
          {rows.map((row) => (
            <SetupRow key={row.id} row={row} onAction={act} />
          ))}
        </div>
        {folders && (
          <div className="setup-paths">
            {folders.map((row) => (
              <InlineCode key={row.kind}>{row.path}</InlineCode>
            ))}
          </div>
        )}
        <div className="setup-foot">
          <p>{t("setupFootnote")}</p>
          <Button variant="outline" size="sm" className="setup-start" onClick={onDone}>
            {t("setupStart")}
          </Button>
        </div>
      </Surface>
    </div>
  );
}

function SetupRow({ row, onAction }: { row: ChecklistRow; onAction: (action: RowAction) => void }) {
  const { t } = useI18n();
  const Icon = rowIcons[row.id];
  const { action } = row;
  return (
    <div className={classNames("setup-row", `is-${row.state}`)} data-row={row.id}>
      <span className="setup-row-icon">
        <Icon size={17} />
      </span>
      <div className="setup-row-body">
        <strong>{t(`setupRow_${row.id}`)}</strong>
        <small className="setup-row-detail">
          {row.state === "checking" ? (
            <>
              <LoaderCircle size={11} className="spin" /> {t("setupChecking")}
            </>
          ) : (
            t(row.detail, row.detailValues)
          )}
        </small>
        {action && (
          <Button variant="quiet" size="xs" className="setup-row-action" onClick={() => onAction(action)}>
            {t(action)}
          </Button>
        )}
      </div>
      <StateBadge state={row.state} />
    </div>
  );
}

function StateBadge({ state }: { state: RowState }) {
  const { t } = useI18n();
  if (state === "ok") {
    return (
      <Badge tone="success" className="setup-state">
        <Check size={16} />
        {t("setupStateOk")}
      </Badge>
    );
  }
  if (state === "problem") {
    return (
      <Badge tone="danger" className="setup-state">
        <X size={16} />
        {t("setupStateProblem")}
      </Badge>
    );
  }
  return (
    <Badge tone="neutral" className="setup-state">
      {t("setupStateUnknown")}
    </Badge>
  );
}
