// The runtime components as last inspected, and the one installation that may run; kept for
// the home window's whole life, so the tab shows them at once however often it opens.
import type { Api } from "../../../bridge/api";
import type { MachineInfo } from "../../../bridge/types";
import { toastDurations, type TextValues } from "../../../i18n/lookupText";
import { errorText } from "../../../page/pageUtils";
import { observableState, pendingTimers, type Timers } from "../../../page/observable";
import { installErrorKey, lacksPackageManager, manualInstallCommand } from "./runtimeErrors";

// The first inspection waits until the home window has drawn itself.
export const FIRST_INSPECTION_MS = 600;

export interface RuntimeView {
  info: MachineInfo | null;
  inspecting: boolean;
  installing: string[];
  error: string | null;
  /** With an error that comes from a missing package manager: the command that installs by hand. */
  manualCommand: string | null;
}

export interface RuntimeState extends RuntimeView {
  inspect: () => Promise<void>;
  install: (ids: string[]) => Promise<void>;
}

export interface RuntimeDeps {
  inShell: boolean;
  api: Pick<Api, "getRuntimeInfo" | "installRuntimeComponents">;
  timers: Timers;
  translate: (key: string, values?: TextValues) => string;
  showToast: (text: string, duration: number) => void;
}

export type RuntimeStore = ReturnType<typeof createRuntimeStore>;

export function createRuntimeStore(deps: RuntimeDeps) {
  const { api, translate } = deps;
  const cell = observableState<RuntimeView>({ info: null, inspecting: false, installing: [], error: null, manualCommand: null });
  const { get, set } = cell;
  const pending = pendingTimers(deps.timers);

  // The inspection after an installation keeps the installation's error on show.
  const lookAgain = async (clearError: boolean) => {
    if (!deps.inShell) return;
    set(clearError ? { inspecting: true, error: null, manualCommand: null } : { inspecting: true });
    try {
      set({ info: await api.getRuntimeInfo() });
    } catch (failure) {
      set({ error: translate(errorText(failure)) });
    } finally {
      set({ inspecting: false });
    }
  };
  const inspect = () => lookAgain(true);

  const install = async (ids: string[]) => {
    if (get().installing.length > 0 || ids.length === 0) return;
    set({ installing: ids, error: null, manualCommand: null });
    try {
      await api.installRuntimeComponents(ids);
      const only = ids.length === 1 ? get().info?.components.find((c) => c.id === ids[0]) : undefined;
      deps.showToast(
        ids.length === 1
          ? translate("runtimeInstallComplete", { name: only?.name ?? ids[0] })
          : translate("runtimeInstallManyComplete", { count: ids.length }),
        toastDurations.done,
      );
    } catch (failure) {
      set({ error: translate(installErrorKey(failure)) });
      if (lacksPackageManager(failure)) set({ manualCommand: manualInstallCommand(ids, get().info?.components ?? []) });
    } finally {
      set({ installing: [] });
    }
    await lookAgain(false);
  };

  return {
    get,
    subscribe: cell.subscribe,
    /** Inside the shell the first inspection follows shortly after the start. */
    start() {
      if (deps.inShell) pending.after(FIRST_INSPECTION_MS, () => void inspect());
      return () => pending.cancelAll();
    },
    inspect,
    install,
  };
}
