// The back end's update status as it stands and changes, and the steps that move it on: check,
// download, install, discard. Each user has its own store, so the home window's banner and the
// panel share no busy flags.
import type { Api } from "../../../bridge/api";
import type { UpdateProgress, UpdateStatus } from "../../../bridge/types";
import { errorText } from "../../../page/pageUtils";
import { observableState } from "../../../page/observable";

export interface UpdateViewState {
  status: UpdateStatus | null;
  checking: boolean;
  downloading: boolean;
  installing: boolean;
  installError: string | null;
  progress: UpdateProgress | null;
  percent: number | null;
}

export type UpdateApi = Pick<
  Api,
  "updateCheck" | "updateStatus" | "updateDownload" | "updateInstall" | "updateClear" | "onUpdateStatus" | "onUpdateProgress"
>;

/** A download's share done, or none while its size is unknown. */
export function progressPercent(progress: UpdateProgress): number | null {
  return progress.total > 0 ? Math.min(100, Math.round((progress.downloaded / progress.total) * 100)) : null;
}

export type UpdateStore = ReturnType<typeof createUpdateStore>;

export function createUpdateStore(api: UpdateApi, inShell: boolean) {
  const cell = observableState<UpdateViewState>({
    status: null,
    checking: false,
    downloading: false,
    installing: false,
    installError: null,
    progress: null,
    percent: null,
  });
  const { get, set } = cell;
  /** What the back end holds now; null when it holds nothing or cannot answer. */
  const heldStatus = () => api.updateStatus().catch(() => null);
  const take = (status: UpdateStatus | null) => set({ status });

  return {
    get,
    subscribe: cell.subscribe,

    /** Reads the status and follows its events until the returned function is called. */
    start() {
      let alive = true;
      const releases: Array<() => void> = [];
      // A subscription that arrives after the stop is released at once.
      const keep = (pending: Promise<() => void>) => void pending.then((release) => (alive ? releases.push(release) : release()));
      if (inShell) {
        api.updateStatus().then(
          (reply) => {
            if (alive && reply !== null) take(reply);
          },
          () => undefined,
        );
        keep(api.onUpdateProgress((progress) => alive && set({ progress, percent: progressPercent(progress) })));
        keep(api.onUpdateStatus(take));
      }
      return () => {
        alive = false;
        releases.forEach((release) => release());
      };
    },

    async check() {
      if (get().checking) return;
      set({ checking: true });
      try {
        take((await api.updateCheck()).status);
      } catch {
        take(await heldStatus());
      } finally {
        set({ checking: false });
      }
    },

    async download() {
      if (get().downloading) return;
      set({ downloading: true, installError: null, progress: null, percent: null });
      try {
        take(await api.updateDownload());
      } catch {
        // The failure has no message of its own: the status read again offers the download again.
        take(await heldStatus());
      } finally {
        set({ downloading: false, progress: null, percent: null });
      }
    },

    async install() {
      if (get().installing || !get().status?.path) return;
      set({ installing: true });
      try {
        // On success the flag stays on: the back end hands over and closes the application.
        await api.updateInstall();
      } catch (failure) {
        set({ installError: errorText(failure), installing: false });
      }
    },

    async clear() {
      set({ installError: null });
      await api.updateClear().catch(() => undefined);
      take(null);
    },
  };
}
