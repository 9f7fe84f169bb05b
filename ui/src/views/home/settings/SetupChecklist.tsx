import { Check, FolderOpen, Keyboard, LoaderCircle, RotateCw, Scan, ShieldCheck, X, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../../bridge/api";
import type { OutputAccess } from "../../../bridge/types";
import { useI18n } from "../../../i18n/useI18n";
import { Badge, Button, InlineCode, Surface } from "../../../kit";
import { classNames } from "../../../page/classNames";
import { isMacPlatform } from "../../../page/pageUtils";

type RowId = "capture" | "folders" | "shortcuts" | "tools";
type RowState = "checking" | "ok" | "problem" | "unknown";

interface ChecklistRow {
  id: RowId;
  state: RowState;
  detail: string;
  detailValues?: Record<string, number>;
  action?: { label: string; run: () => void };
}

const rowIds: RowId[] = ["capture", "folders", "shortcuts", "tools"];
const rowIcons: Record<RowId, LucideIcon> = { capture: Scan, folders: FolderOpen, shortcuts: Keyboard, tools: ShieldCheck };

type Result = Omit<ChecklistRow, "id">;
const failed: Result = { state: "unknown", detail: "setupCheckFailed" };

export interface SetupChecklistProps {
  onDone: () => void;
  onOpenRuntime: () => void;
}

/** The first-run dialog: four checks that run side by side, each row taking its own result. */
export function SetupChecklist({ onDone, onOpenRuntime }: SetupChecklistProps) {
  const { t } = useI18n();
  const [rows, setRows] = useState<ChecklistRow[]>(() => rowIds.map((id) => ({ id, state: "checking", detail: "" })));
  const [folders, setFolders] = useState<OutputAccess[] | null>(null);
  const alive = useRef(true);
  const latest = useRef({ onOpenRuntime });
  latest.current = { onOpenRuntime };

  // A result replaces state, detail and action together.
  const settle = useCallback((id: RowId, result: Result) => {
    if (!alive.current) return;
    setRows((current) => current.map((row) => (row.id === id ? { id, ...result } : row)));
  }, []);

  const fixShortcuts = useCallback(async () => {
    try {
      await api.quitOtherInstances();
      const status = await api.reclaimHotkeys();
      settle("shortcuts", status.live ? { state: "ok", detail: "setupShortcutsOk" } : { state: "problem", detail: "hotkeysNotLive" });
    } catch {
      settle("shortcuts", failed);
    }
  }, [settle]);

  const runChecks = useCallback(() => {
    setRows((current) => current.map((row) => ({ ...row, state: "checking" })));
    api.screenCaptureAccessStatus().then(
      (allowed) =>
        settle(
          "capture",
          allowed
            ? { state: "ok", detail: "setupCaptureOk" }
            : {
                state: "problem",
                detail: "screenPermissionPrompt",
                // The screen-recording settings exist on macOS only; elsewhere the command can do nothing.
                action: isMacPlatform
                  ? { label: "openScreenSettings", run: () => void api.openScreenRecordingSettings().catch(() => undefined) }
                  : undefined,
              },
        ),
      () => settle("capture", failed),
    );
    api.checkOutputAccess().then(
      (reply) => {
        if (!alive.current) return;
        setFolders(reply);
        settle("folders", reply.every((row) => row.ok) ? { state: "ok", detail: "setupFoldersOk" } : { state: "problem", detail: "accessDenied" });
      },
      () => settle("folders", failed),
    );
    api.hotkeyStatus().then(
      (status) =>
        settle(
          "shortcuts",
          status.live
            ? { state: "ok", detail: "setupShortcutsOk" }
            : {
                state: "problem",
                detail: status.others.length > 0 ? "hotkeysDead" : "hotkeysNotLive",
                action: { label: "hotkeysFix", run: () => void fixShortcuts() },
              },
        ),
      () => settle("shortcuts", failed),
    );
    api.getRuntimeInfo().then(
      (info) => {
        const missing = info.components.filter((c) => !c.available);
        settle(
          "tools",
          missing.length === 0
            ? { state: "ok", detail: "setupToolsOk" }
            : {
                state: "problem",
                detail: "setupToolsMissing",
                detailValues: { count: missing.length },
                action: missing.some((c) => c.installable)
                  ? { label: "runtimeOpenPanel", run: () => latest.current.onOpenRuntime() }
                  : undefined,
              },
        );
      },
      () => settle("tools", failed),
    );
  }, [settle, fixShortcuts]);

  // The checks run once per opening, also where the development build mounts every view twice.
  const started = useRef(false);
  useEffect(() => {
    alive.current = true;
    if (!started.current) {
      started.current = true;
      runChecks();
    }
    return () => {
      alive.current = false;
    };
  }, [runChecks]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onDone();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onDone]);

  const badge = (state: RowState) =>
    state === "ok" ? (
      <Badge tone="success" className="setup-state">
        <Check size={16} />
        {t("setupStateOk")}
      </Badge>
    ) : state === "problem" ? (
      <Badge tone="danger" className="setup-state">
        <X size={16} />
        {t("setupStateProblem")}
      </Badge>
    ) : (
      <Badge tone="neutral" className="setup-state">
        {t("setupStateUnknown")}
      </Badge>
    );

  return (
    <div className="setup-scrim" role="dialog" aria-modal="true" aria-label={t("setupTitle")}>
      <Surface variant="solid" radius="lg" className="setup-card">
        <div className="setup-head">
          <div>
            <h2>{t("setupTitle")}</h2>
            <p>{t("setupIntro")}</p>
          </div>
          <Button variant="outline" size="xs" className="setup-recheck" onClick={runChecks}>
            <RotateCw size={13} />
            {t("setupRecheck")}
          </Button>
        </div>
        <div className="setup-list">
          {rows.map((row) => {
            const Icon = rowIcons[row.id];
            return (
              <div key={row.id} className={classNames("setup-row", `is-${row.state}`)} data-row={row.id}>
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
                  {row.action && (
                    <Button variant="quiet" size="xs" className="setup-row-action" onClick={row.action.run}>
                      {t(row.action.label)}
                    </Button>
                  )}
                </div>
                {badge(row.state)}
              </div>
            );
          })}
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
