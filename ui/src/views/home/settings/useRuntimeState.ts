import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../../bridge/api";
import type { MachineInfo } from "../../../bridge/types";
import { translate } from "../../../i18n/language";
import { toastDurations } from "../../../i18n/lookupText";
import { errorText } from "../../../page/pageUtils";
import { installErrorKey, lacksPackageManager, manualInstallCommand } from "./runtimeErrors";

// The first inspection waits until the home window has drawn itself.
const FIRST_INSPECTION_MS = 600;

export interface RuntimeState {
  info: MachineInfo | null;
  inspecting: boolean;
  installing: string[];
  error: string | null;
  /** With an error that comes from a missing package manager: the command that installs by hand. */
  manualCommand: string | null;
  inspect: () => Promise<void>;
  install: (ids: string[]) => Promise<void>;
}

/** The runtime components as last inspected, and the one installation that may run; kept by the home view. */
export function useRuntimeState(inShell: boolean, showHomeToast: (text: string, duration: number) => void): RuntimeState {
  const [info, setInfo] = useState<MachineInfo | null>(null);
  const [inspecting, setInspecting] = useState(false);
  const [installing, setInstalling] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [manualCommand, setManualCommand] = useState<string | null>(null);
  const busy = useRef(false);
  const latest = useRef({ info, showHomeToast });
  latest.current = { info, showHomeToast };

  // The inspection after an installation keeps the installation's error on show.
  const lookAgain = useCallback(
    async (clearError: boolean) => {
      if (!inShell) return;
      setInspecting(true);
      if (clearError) {
        setError(null);
        setManualCommand(null);
      }
      try {
        setInfo(await api.getRuntimeInfo());
      } catch (failure) {
        setError(translate(errorText(failure)));
      } finally {
        setInspecting(false);
      }
    },
    [inShell],
  );
  const inspect = useCallback(() => lookAgain(true), [lookAgain]);

  const install = useCallback(
    async (ids: string[]) => {
      if (busy.current || ids.length === 0) return;
      busy.current = true;
      setInstalling(ids);
      setError(null);
      setManualCommand(null);
      try {
        await api.installRuntimeComponents(ids);
        const only = ids.length === 1 ? latest.current.info?.components.find((c) => c.id === ids[0]) : undefined;
        latest.current.showHomeToast(
          ids.length === 1
            ? translate("runtimeInstallComplete", { name: only?.name ?? ids[0] })
            : translate("runtimeInstallManyComplete", { count: ids.length }),
          toastDurations.done,
        );
      } catch (failure) {
        setError(translate(installErrorKey(failure)));
        if (lacksPackageManager(failure)) setManualCommand(manualInstallCommand(ids, latest.current.info?.components ?? []));
      } finally {
        setInstalling([]);
        busy.current = false;
      }
      await lookAgain(false);
    },
    [lookAgain],
  );

  useEffect(() => {
    if (!inShell) return;
    const timer = window.setTimeout(() => void inspect(), FIRST_INSPECTION_MS);
    return () => window.clearTimeout(timer);
  }, [inShell, inspect]);

  return { info, inspecting, installing, error, manualCommand, inspect, install };
}
