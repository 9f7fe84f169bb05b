// The result card's state: the fuse that closes it, the close after the pointer leaves, the
// thumbnail's failure and the message of a copy, with the card's next steps. The commands, the
// clipboard, the window's close, timers and the clock come in through `ResultCardDeps`, so the
// card can be driven without a page; the view renders `get()`.
import type { Api } from "../../bridge/api";
import type { ResultCardInfo } from "../../bridge/types";
import type { TextValues } from "../../i18n/lookupText";
import { errorText } from "../../page/pageUtils";
import { observableState, type Timers } from "../../page/observable";
import { DEFAULT_TTL_MS } from "./resultCardInfo";

export const TICK_MS = 100;
export const LEAVE_CLOSE_MS = 2500;

export interface ResultCardState {
  readonly remaining: number;
  readonly thumbFailed: boolean;
  readonly message: string | null;
}

export interface ResultCardDeps {
  /** The card's record; none when the address held none, and the card then only waits to close. */
  info: ResultCardInfo | null;
  api: Pick<Api, "pinImage" | "revealFile" | "openInEditor">;
  writeClipboardImage: (path: string) => Promise<void>;
  writeClipboardText: (text: string) => Promise<void>;
  emitTo: (label: string, name: string, payload: unknown) => Promise<void>;
  /** Closes the card's window; a failure of the close is ignored. */
  close: () => void;
  timers: Timers;
  /** A monotonic clock in milliseconds. */
  clock: () => number;
  t: (key: string, values?: TextValues) => string;
}

export type ResultCardStore = ReturnType<typeof createResultCardStore>;

export function createResultCardStore(deps: ResultCardDeps) {
  const { info, api, close } = deps;
  const ttl = info ? info.ttlMs : DEFAULT_TTL_MS;
  const cell = observableState<ResultCardState>({ remaining: ttl, thumbFailed: false, message: null });
  const { set } = cell;
  let cancelLeave: (() => void) | null = null;
  const stopLeave = () => {
    cancelLeave?.();
    cancelLeave = null;
  };
  // Each of these ends the card once the back end has taken the request; a failure keeps it.
  const thenClose = (request: Promise<unknown>) => void request.then(close, () => undefined);

  return {
    get: cell.get,
    subscribe: cell.subscribe,
    info,
    ttl,
    /** Lights the fuse, which runs whether or not the pointer is over the card; the function returned puts it out. */
    start(): () => void {
      const started = deps.clock();
      const stopFuse = deps.timers.every(TICK_MS, () => {
        const left = Math.max(0, ttl - (deps.clock() - started));
        set({ remaining: left });
        if (left === 0) {
          stopFuse();
          close();
        }
      });
      return () => {
        stopFuse();
        stopLeave();
      };
    },
    pointerEntered: stopLeave,
    pointerLeft() {
      stopLeave();
      cancelLeave = deps.timers.after(LEAVE_CLOSE_MS, close);
    },
    thumbFailed() {
      set({ thumbFailed: true });
    },
    copy() {
      if (!info) return;
      const done = info.kind === "image" ? deps.writeClipboardImage(info.path) : deps.writeClipboardText(info.path);
      done.then(
        () => set({ message: deps.t("copied") }),
        (failure) => set({ message: deps.t(errorText(failure)) }),
      );
    },
    pin() {
      if (info) thenClose(api.pinImage(info.path));
    },
    /** Hands the file to the home window's share panel and closes without waiting for it. */
    send() {
      if (!info) return;
      deps.emitTo("main", "app://send-files", { paths: [info.path] }).catch(() => undefined);
      close();
    },
    reveal() {
      if (info) thenClose(api.revealFile(info.path));
    },
    edit() {
      if (info) thenClose(api.openInEditor(info.path));
    },
  };
}
