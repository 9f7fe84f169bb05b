// The share panel's state and what changes it: the search for peers and one send at a time. Plain
// TypeScript: the back end, the events, the timers and the host come in, so that node tests can
// drive every road.
import type { SharePeer, ShareSendResult, ShareTransferEvent } from "../../bridge/types";
import type { Translate } from "../../i18n/lookupText";
import { fileNameOf } from "../../page/pageUtils";
import { subscriptionSet } from "../../page/subscriptions";
import { droppedPaths, shareFailureKey, togglePath } from "./shareModel";

/** A search shows as running this long at most, whatever the back end answers. */
export const SEARCH_MS = 4000;

export interface ShareState {
  readonly peers: readonly SharePeer[];
  readonly searching: boolean;
  /** The peer being sent to; only one send runs at a time. */
  readonly sendingTo: string | null;
  readonly latest: ShareTransferEvent | null;
  readonly failure: string | null;
  readonly selection: readonly string[];
  readonly dropTarget: string | null;
  /** The name of the peer whose answer is awaited. */
  readonly waitingFor: string | null;
  /** From the start to the end of a send: only then do transfer events count. */
  readonly inFlight: boolean;
}

export interface ShareBackEnd {
  inShell: boolean;
  refresh(): Promise<SharePeer[]>;
  send(peerId: string, paths: string[]): Promise<ShareSendResult[]>;
  listen<T>(name: string, handler: (payload: T) => void): Promise<() => void>;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
}

/** The host's callbacks and the current language; a send's outcome reaches the newest ones. */
export interface ShareHost {
  onClose(): void;
  onNotice(text: string): void;
  t: Translate;
}

export const isShowingTransfer = (state: ShareState) => state.latest?.state === "sending";
export const isBusy = (state: ShareState) => state.sendingTo !== null || isShowingTransfer(state);

export function initialShareState(paths: readonly string[]): ShareState {
  return {
    peers: [],
    searching: true,
    sendingTo: null,
    latest: null,
    failure: null,
    selection: [...paths],
    dropTarget: null,
    waitingFor: null,
    inFlight: false,
  };
}

export type ShareStore = ReturnType<typeof createShareStore>;

/** The selection is taken from `paths` once; later changes of the host's paths do not change it. */
export function createShareStore(paths: readonly string[], backEnd: ShareBackEnd, firstHost: ShareHost) {
  let state = initialShareState(paths);
  let host = firstHost;
  let open = false;
  const listeners = new Set<() => void>();
  const timers = new Set<unknown>();

  const update = (changes: Partial<ShareState>) => {
    state = { ...state, ...changes };
    listeners.forEach((listener) => listener());
  };

  const takePeers = (list: SharePeer[]) => update(list.length > 0 ? { peers: list, searching: false } : { peers: list });

  const refresh = () => {
    backEnd.refresh().then(
      (list) => {
        if (open) takePeers(list);
      },
      () => {
        if (open) update({ searching: false });
      },
    );
    const timer = backEnd.setTimer(() => {
      timers.delete(timer);
      if (open) update({ searching: false });
    }, SEARCH_MS);
    timers.add(timer);
  };

  const send = async (peer: SharePeer, list: readonly string[]) => {
    if (state.inFlight || list.length === 0) return;
    update({ inFlight: true, sendingTo: peer.id, failure: null, latest: null, waitingFor: peer.name });
    let results: ShareSendResult[];
    try {
      results = await backEnd.send(peer.id, [...list]);
    } catch (error) {
      const subject = list.length > 1 ? host.t("shareFilesCount", { count: list.length }) : fileNameOf(list[0]);
      const failure = host.t(shareFailureKey(error), { name: subject, peer: peer.name });
      update({ latest: null, waitingFor: null, failure, inFlight: false, sendingTo: null });
      return;
    }
    const first = results[0];
    const peerName = first?.peer ?? peer.name;
    update({ latest: null, waitingFor: null });
    host.onNotice(
      results.length > 1
        ? host.t("shareSentMany", { count: results.length, peer: peerName })
        : host.t("shareSent", { name: first?.name ?? fileNameOf(list[0]), peer: peerName }),
    );
    update({ inFlight: false, sendingTo: null });
    host.onClose();
  };

  return {
    get: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    setHost(next: ShareHost) {
      host = next;
    },

    /** Starts the search and hears the peers and transfers; the function returned ends all three. */
    open(): () => void {
      open = true;
      if (!backEnd.inShell) {
        update({ searching: false });
        return () => void (open = false);
      }
      const subscriptions = subscriptionSet();
      subscriptions.keep(backEnd.listen<SharePeer[]>("share://peers", (payload) => takePeers(Array.isArray(payload) ? payload : [])));
      // Not matched to the send by id: any transfer while in flight ends the wait.
      subscriptions.keep(
        backEnd.listen<ShareTransferEvent>("share://transfer", (payload) => {
          if (state.inFlight && payload) update({ waitingFor: null, latest: payload });
        }),
      );
      refresh();
      return () => {
        open = false;
        timers.forEach((timer) => backEnd.clearTimer(timer));
        timers.clear();
        subscriptions.releaseAll();
      };
    },

    searchAgain() {
      update({ searching: backEnd.inShell, failure: null });
      if (backEnd.inShell) refresh();
    },

    /** A card's click sends the selection. */
    sendSelection: (peer: SharePeer) => send(peer, state.selection),

    toggle(path: string) {
      update({ selection: togglePath(state.selection, path) });
    },

    /** Selects every one of the host's current paths in order, or none when all were selected. */
    toggleAll(paths: readonly string[]) {
      const all = paths.length > 0 && state.selection.length === paths.length;
      update({ selection: all ? [] : [...paths] });
    },

    /** What a drag from a row carries: the whole selection when the row is in it; nothing while busy. */
    dragFrom(path: string): readonly string[] | null {
      if (isBusy(state)) return null;
      return state.selection.includes(path) ? state.selection : [path];
    },

    /** A drag enters a card; false while busy, when the card takes no drop. */
    enterCard(peerId: string): boolean {
      if (isBusy(state)) return false;
      update({ dropTarget: peerId });
      return true;
    },

    leaveCard(peerId: string) {
      if (state.dropTarget === peerId) update({ dropTarget: null });
    },

    /** The drop's own paths, else the selection, go to the peer. */
    drop(peer: SharePeer, data: string) {
      update({ dropTarget: null });
      const list = droppedPaths(data, state.selection);
      if (list.length > 0) void send(peer, list);
    },

    /** Escape closes, busy or not. */
    close() {
      host.onClose();
    },

    closeUnlessBusy() {
      if (!isBusy(state)) host.onClose();
    },
  };
}
