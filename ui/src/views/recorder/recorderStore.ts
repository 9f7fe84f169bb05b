// The recorder bar's state: the running recording, the page's clock that the time is drawn from,
// the stop and its failure. Commands, events, timers and the clock come in through
// `RecorderDeps`, so the bar can be driven without a page; the view renders `get()`.
import type { Api } from "../../bridge/api";
import type { RecordingSession } from "../../bridge/types";
import type { TextValues } from "../../i18n/lookupText";
import { errorText } from "../../page/pageUtils";
import { observableState, type Timers } from "../../page/observable";
import { subscriptionSet } from "../../page/subscriptions";

export const TICK_MS = 500;

export interface RecorderState {
  readonly session: RecordingSession | null;
  /** The page's clock, in milliseconds since 1970, as of the last tick. */
  readonly now: number;
  readonly stopping: boolean;
  readonly error: string | null;
}

export interface RecorderDeps {
  /** Inside the shell the bar asks for the running recording and listens for new ones. */
  inShell: boolean;
  api: Pick<Api, "recordingStatus" | "stopRecording">;
  listen: <T>(name: string, handler: (event: { payload: T }) => void) => Promise<() => void>;
  timers: Timers;
  clock: () => number;
  t: (key: string, values?: TextValues) => string;
}

export type RecorderStore = ReturnType<typeof createRecorderStore>;

export function createRecorderStore(deps: RecorderDeps) {
  const { api } = deps;
  const cell = observableState<RecorderState>({ session: null, now: deps.clock(), stopping: false, error: null });
  const { get, set } = cell;

  return {
    get,
    subscribe: cell.subscribe,
    /** Loads the running recording, listens for new ones and ticks; the function returned ends it. */
    start(): () => void {
      const subscriptions = subscriptionSet();
      let alive = true;
      if (deps.inShell) {
        api.recordingStatus().then(
          (found) => {
            if (alive) set({ session: found });
          },
          () => undefined,
        );
        subscriptions.keep(
          deps.listen<RecordingSession>("recording://started", ({ payload }) =>
            set({ session: payload, now: deps.clock(), stopping: false, error: null }),
          ),
        );
      }
      subscriptions.add(deps.timers.every(TICK_MS, () => set({ now: deps.clock() })));
      return () => {
        alive = false;
        subscriptions.releaseAll();
      };
    },
    stop() {
      if (get().stopping) return;
      set({ stopping: true, error: null });
      api
        .stopRecording()
        .catch((failure) => set({ error: deps.t(errorText(failure)) }))
        .finally(() => set({ stopping: false }));
    },
  };
}
