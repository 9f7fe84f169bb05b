import { useSyncExternalStore } from "react";
import type { Observable } from "./observable";

/** The state of a store, read again whenever it changes. */
export function useObservable<S>(store: Observable<S>): S {
  return useSyncExternalStore(store.subscribe, store.get);
}
