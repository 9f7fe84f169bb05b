import { useEffect, useState } from "react";
import { api } from "../../../bridge/api";
import { isDesktopShell } from "../../../bridge/shell";
import { useObservable } from "../../../page/useObservable";
import { createUpdateStore, type UpdateStore, type UpdateViewState } from "./updateStore";

export type UpdateState = UpdateViewState & Pick<UpdateStore, "check" | "download" | "install" | "clear">;

/** This user's own update store, following the back end while mounted. */
export function useUpdateState(): UpdateState {
  const [store] = useState(() => createUpdateStore(api, isDesktopShell()));
  const state = useObservable(store);
  useEffect(() => store.start(), [store]);
  return { ...state, check: store.check, download: store.download, install: store.install, clear: store.clear };
}
