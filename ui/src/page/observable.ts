/** A value that views read with `useSyncExternalStore`; every change makes a new snapshot. */
export interface Observable<S> {
  get(): S;
  subscribe(listener: () => void): () => void;
}

export function observableState<S extends object>(initial: S) {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    /** Applies the changed fields; listeners hear of it only when one really changed. */
    set(patch: Partial<S>) {
      const changed = (Object.keys(patch) as Array<keyof S>).some((key) => !Object.is(patch[key], state[key]));
      if (!changed) return;
      state = { ...state, ...patch };
      listeners.forEach((listener) => listener());
    },
  };
}

/** One-shot timers that can all be cancelled together when the view goes away. */
export interface Timers {
  after(ms: number, work: () => void): () => void;
  every(ms: number, work: () => void): () => void;
}

export function pendingTimers(timers: Timers) {
  const cancels = new Set<() => void>();
  return {
    after(ms: number, work: () => void) {
      const cancel = timers.after(ms, () => {
        cancels.delete(cancel);
        work();
      });
      cancels.add(cancel);
    },
    cancelAll() {
      cancels.forEach((cancel) => cancel());
      cancels.clear();
    },
  };
}

export const windowTimers: Timers = {
  after(ms, work) {
    const id = window.setTimeout(work, ms);
    return () => window.clearTimeout(id);
  },
  every(ms, work) {
    const id = window.setInterval(work, ms);
    return () => window.clearInterval(id);
  },
};
