import { useEffect, useState } from "react";
import { api } from "../../../bridge/api";
import { isDesktopShell } from "../../../bridge/shell";
import type { UpdateProgress, UpdateStatus } from "../../../bridge/types";

export interface UpdateState {
  status: UpdateStatus | null;
  progress: UpdateProgress | null;
  percent: number | null;
}

/** The back end's update status as it stands and changes; each user of the hook has its own. */
export function useUpdateState(): UpdateState {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [progress, setProgress] = useState<UpdateProgress | null>(null);
  const [percent, setPercent] = useState<number | null>(null);

  useEffect(() => {
    if (!isDesktopShell()) return;
    let mounted = true;
    const releases: Array<() => void> = [];
    const keep = (pending: Promise<() => void>) =>
      void pending.then((release) => (mounted ? releases.push(release) : release()));
    api.updateStatus().then(
      (reply) => {
        if (mounted && reply !== null) setStatus(reply);
      },
      () => undefined,
    );
    keep(
      api.onUpdateProgress((payload) => {
        if (!mounted) return;
        setProgress(payload);
        setPercent(payload.total > 0 ? Math.min(100, Math.round((payload.downloaded / payload.total) * 100)) : null);
      }),
    );
    keep(
      api.onUpdateStatus((payload) => {
        if (mounted) setStatus(payload);
      }),
    );
    return () => {
      mounted = false;
      releases.forEach((release) => release());
    };
  }, []);

  return { status, progress, percent };
}
