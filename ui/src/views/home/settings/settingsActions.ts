// The settings sheet's changes: switches that move at once and settle on the back end's answer,
// output folders and modes that the back end answers with the whole settings, and the access check.
import type { Api } from "../../../bridge/api";
import type { OpenDialogOptions } from "../../../bridge/shell";
import type { AppSettingsView, FileOutputMode, OutputAccess, OutputKind } from "../../../bridge/types";
import { observableState } from "../../../page/observable";

export type SwitchField = "dragEnabled" | "shareEnabled" | "autostart" | "autoReveal" | "updateCheckEnabled";

export type SettingsApi = Pick<
  Api,
  | "setDragEnabled"
  | "setShareEnabled"
  | "setAutostart"
  | "setAutoReveal"
  | "setUpdateCheckEnabled"
  | "setOutputDirectory"
  | "setFileOutputMode"
  | "checkOutputAccess"
>;

export interface SettingsDeps {
  api: SettingsApi;
  openDialog: (options: OpenDialogOptions) => Promise<string | string[] | null>;
  /** The settings on screen, and how to change them. */
  settings: () => AppSettingsView;
  change: (next: AppSettingsView | ((shown: AppSettingsView) => AppSettingsView)) => void;
  showError: (failure: unknown) => void;
}

export const folderOf = (settings: AppSettingsView, kind: OutputKind) =>
  kind === "screenshot" ? settings.screenshotDir : kind === "recording" ? settings.recordingDir : settings.fileOutputDir;

/** The value a switch's reply confirms: launch at login's reported state wins over its `state`. */
export function confirmedValue(field: SwitchField, asked: boolean, reply: unknown): boolean {
  if (field === "updateCheckEnabled") return asked;
  const record = (reply ?? {}) as { enabled?: boolean; state?: { enabled?: boolean }; autostart?: boolean | null };
  if (field === "autostart" && typeof record.autostart === "boolean") return record.autostart;
  const enabled = record.state !== undefined ? record.state.enabled : record.enabled;
  return typeof enabled === "boolean" ? enabled : asked;
}

export type SettingsActions = ReturnType<typeof createSettingsActions>;

export function createSettingsActions(deps: SettingsDeps) {
  const { api } = deps;
  const switchCommands: Record<SwitchField, (enabled: boolean) => Promise<unknown>> = {
    dragEnabled: api.setDragEnabled,
    shareEnabled: api.setShareEnabled,
    autostart: api.setAutostart,
    autoReveal: api.setAutoReveal,
    updateCheckEnabled: api.setUpdateCheckEnabled,
  };

  const replaceFrom = async (pending: Promise<AppSettingsView>) => {
    try {
      deps.change(await pending);
    } catch (failure) {
      deps.showError(failure);
    }
  };

  return {
    /** A switch moves at once, settles on the back end's answer, and on failure puts back what was shown. */
    async changeSwitch(field: SwitchField, value: boolean) {
      const snapshot = deps.settings();
      deps.change((shown) => ({ ...shown, [field]: value }));
      try {
        const reply = await switchCommands[field](value);
        deps.change((shown) => ({ ...shown, [field]: confirmedValue(field, value, reply) }));
      } catch (failure) {
        deps.change(snapshot);
        deps.showError(failure);
      }
    },
    setFileOutputMode: (mode: FileOutputMode) => replaceFrom(api.setFileOutputMode(mode)),
    /** Resolves true when a folder was set (or its setting failed), false when nothing was chosen. */
    async chooseFolder(kind: OutputKind): Promise<boolean> {
      let chosen: string | string[] | null;
      try {
        chosen = await deps.openDialog({ directory: true, multiple: false, defaultPath: folderOf(deps.settings(), kind) });
      } catch (failure) {
        deps.showError(failure);
        return false;
      }
      if (typeof chosen !== "string" || chosen === "") return false;
      await replaceFrom(api.setOutputDirectory(kind, chosen));
      return true;
    },
    resetFolder: (kind: OutputKind) => replaceFrom(api.setOutputDirectory(kind, null)),
    /** A fresh access check, for each time the system panel is shown. */
    accessCheck: () => createAccessCheck(api.checkOutputAccess, deps.showError),
  };
}

export interface AccessState {
  rows: OutputAccess[] | null;
  checking: boolean;
}

/** The access check's rows, shown until a folder changes. */
export function createAccessCheck(check: () => Promise<OutputAccess[]>, showError: (failure: unknown) => void) {
  const cell = observableState<AccessState>({ rows: null, checking: false });
  return {
    get: cell.get,
    subscribe: cell.subscribe,
    async check() {
      cell.set({ checking: true });
      try {
        cell.set({ rows: await check() });
      } catch (failure) {
        showError(failure);
      } finally {
        cell.set({ checking: false });
      }
    },
    clear: () => cell.set({ rows: null }),
  };
}
