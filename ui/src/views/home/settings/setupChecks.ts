// The first-run checklist: four checks that run side by side, each row taking its own result.
import type { Api } from "../../../bridge/api";
import type { OutputAccess } from "../../../bridge/types";
import { observableState } from "../../../page/observable";

export type RowId = "capture" | "folders" | "shortcuts" | "tools";
export type RowState = "checking" | "ok" | "problem" | "unknown";
/** A row's action, named by its caption's key. */
export type RowAction = "openScreenSettings" | "hotkeysFix" | "runtimeOpenPanel";

export interface ChecklistRow {
  id: RowId;
  state: RowState;
  detail: string;
  detailValues?: Record<string, number>;
  action?: RowAction;
}

export interface SetupState {
  rows: ChecklistRow[];
  folders: OutputAccess[] | null;
}

export type SetupApi = Pick<
  Api,
  "screenCaptureAccessStatus" | "checkOutputAccess" | "hotkeyStatus" | "getRuntimeInfo" | "quitOtherInstances" | "reclaimHotkeys" | "openScreenRecordingSettings"
>;

export const rowIds: RowId[] = ["capture", "folders", "shortcuts", "tools"];

type Result = Omit<ChecklistRow, "id">;
const failed: Result = { state: "unknown", detail: "setupCheckFailed" };

export type SetupChecks = ReturnType<typeof createSetupChecks>;

/** `mac`: the screen-recording settings exist on macOS only; elsewhere the command can do nothing. */
export function createSetupChecks(api: SetupApi, mac: boolean) {
  const cell = observableState<SetupState>({
    rows: rowIds.map((id) => ({ id, state: "checking", detail: "" })),
    folders: null,
  });
  const { get, set } = cell;
  let active = false;
  let started = false;

  // A result replaces state, detail and action together.
  const settle = (id: RowId, result: Result) => {
    if (!active) return;
    set({ rows: get().rows.map((row) => (row.id === id ? { id, ...result } : row)) });
  };

  const fixShortcuts = async () => {
    try {
      await api.quitOtherInstances();
      const status = await api.reclaimHotkeys();
      settle("shortcuts", status.live ? { state: "ok", detail: "setupShortcutsOk" } : { state: "problem", detail: "hotkeysNotLive" });
    } catch {
      settle("shortcuts", failed);
    }
  };

  const run = () => {
    set({ rows: get().rows.map((row) => ({ ...row, state: "checking" })) });
    api.screenCaptureAccessStatus().then(
      (allowed) =>
        settle(
          "capture",
          allowed
            ? { state: "ok", detail: "setupCaptureOk" }
            : { state: "problem", detail: "screenPermissionPrompt", action: mac ? "openScreenSettings" : undefined },
        ),
      () => settle("capture", failed),
    );
    api.checkOutputAccess().then(
      (reply) => {
        if (!active) return;
        set({ folders: reply });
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
            : { state: "problem", detail: status.others.length > 0 ? "hotkeysDead" : "hotkeysNotLive", action: "hotkeysFix" },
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
                action: missing.some((c) => c.installable) ? "runtimeOpenPanel" : undefined,
              },
        );
      },
      () => settle("tools", failed),
    );
  };

  return {
    get,
    subscribe: cell.subscribe,
    /** Runs the checks once per checklist, even when started again; results after stop are dropped. */
    start() {
      active = true;
      if (!started) {
        started = true;
        run();
      }
      return () => {
        active = false;
      };
    },
    recheck: run,
    /** The row actions the checklist runs itself; opening the runtime tab is the host's. */
    act(action: Exclude<RowAction, "runtimeOpenPanel">) {
      if (action === "hotkeysFix") void fixShortcuts();
      else void api.openScreenRecordingSettings().catch(() => undefined);
    },
  };
}
