import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../../bridge/api";
import { isDesktopShell } from "../../../bridge/shell";
import type { UpdateProgress, UpdateStatus } from "../../../bridge/types";
import { errorText } from "../../../page/pageUtils";

export interface UpdateState {
  status: UpdateStatus | null;
  checking: boolean;
  downloading: boolean;
  installing: boolean;
  installError: string | null;
  progress: UpdateProgress | null;
  percent: number | null;
  check: () => Promise<void>;
  download: () => Promise<void>;
  install: () => Promise<void>;
  clear: () => Promise<void>;
}

/** A download's share done, or none while its size is unknown. */
export function progressPercent(progress: UpdateProgress): number | null {
  return progress.total > 0 ? Math.min(100, Math.round((progress.downloaded / progress.total) * 100)) : null;
}

/** What the back end holds now; null when it holds nothing or cannot answer. */
const heldStatus = () => api.updateStatus().catch(() => null);

/**
 * The back end's update status as it stands and changes, and the steps that move it on. Each
 * user of the hook has its own busy flags: the home window's banner and the panel share none.
 */
export function useUpdateState(): UpdateState {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [checking, setChecking] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [installError, setInstallError] = useState<string | null>(null);
  const [progress, setProgress] = useState<UpdateProgress | null>(null);
  const [percent, setPercent] = useState<number | null>(null);
  const mounted = useRef(false);
  // The install step tests the status received last at once, before a render has shown it.
  const latest = useRef<UpdateStatus | null>(null);
  // A second press before the first one's render has disabled the button must not start anything.
  const busy = useRef({ check: false, download: false, install: false });

  const take = useCallback((next: UpdateStatus | null) => {
    latest.current = next;
    if (mounted.current) setStatus(next);
  }, []);

  useEffect(() => {
    mounted.current = true;
    // This mounting's own subscriptions: one that arrives after the unmount is released at once.
    let alive = true;
    const releases: Array<() => void> = [];
    const keep = (pending: Promise<() => void>) =>
      void pending.then((release) => (alive ? releases.push(release) : release()));
    if (isDesktopShell()) {
      api.updateStatus().then(
        (reply) => {
          if (alive && reply !== null) take(reply);
        },
        () => undefined,
      );
      keep(
        api.onUpdateProgress((payload) => {
          if (!alive) return;
          setProgress(payload);
          setPercent(progressPercent(payload));
        }),
      );
      keep(api.onUpdateStatus(take));
    }
    return () => {
      alive = false;
      mounted.current = false;
      releases.forEach((release) => release());
    };
  }, [take]);

  const check = useCallback(async () => {
    if (busy.current.check) return;
    busy.current.check = true;
    setChecking(true);
    try {
      take((await api.updateCheck()).status);
    } catch {
      take(await heldStatus());
    } finally {
      busy.current.check = false;
      if (mounted.current) setChecking(false);
    }
  }, [take]);

  const download = useCallback(async () => {
    if (busy.current.download) return;
    busy.current.download = true;
    setDownloading(true);
    setInstallError(null);
    setProgress(null);
    setPercent(null);
    try {
      take(await api.updateDownload());
    } catch {
      // The failure has no message of its own: the status read again offers the download again.
      take(await heldStatus());
    } finally {
      busy.current.download = false;
      if (mounted.current) {
        setDownloading(false);
        setProgress(null);
        setPercent(null);
      }
    }
  }, [take]);

  const install = useCallback(async () => {
    if (busy.current.install || !latest.current?.path) return;
    busy.current.install = true;
    setInstalling(true);
    try {
      // On success the flag stays on: the back end hands over and closes the application.
      await api.updateInstall();
    } catch (failure) {
      busy.current.install = false;
      if (mounted.current) {
        setInstallError(errorText(failure));
        setInstalling(false);
      }
    }
  }, []);

  const clear = useCallback(async () => {
    setInstallError(null);
    await api.updateClear().catch(() => undefined);
    take(null);
  }, [take]);

  return { status, checking, downloading, installing, installError, progress, percent, check, download, install, clear };
}
