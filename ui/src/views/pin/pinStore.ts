// The pin window's state and what changes it: which pin is shown, its decoding off screen, the
// error, the zoom, and the refreshes on focus and visibility. Commands, events, decoding and
// painting come in through `PinDeps`, so the view can be driven without a page.
import type { Api } from "../../bridge/api";
import type { Unlisten } from "../../bridge/shell";
import type { PinnedImage } from "../../bridge/types";
import { observableState } from "../../page/observable";
import { errorText } from "../../page/pageUtils";

export const SAMPLE_PICTURE = "/demo-preview.svg";

export interface PinState {
  /** A data URL, or none while loading. */
  picture: string | null;
  error: string | null;
  zoomed: boolean;
}

export type PinApi = Pick<Api, "getPinnedImage" | "pinReady" | "zoomPin" | "closePin">;

export interface PinDeps {
  /** Inside the shell the pin loads and listens; outside it shows a sample picture. */
  inShell: boolean;
  api: PinApi;
  listen<T>(name: string, handler: (event: { payload: T }) => void): Promise<Unlisten>;
  writeClipboardImage(path: string): Promise<void>;
  /** Resolves once the picture has been decoded off screen, rejects when it cannot be. */
  decode(src: string): Promise<void>;
  /** Runs `then` once what is on screen now has been painted. */
  afterPaint(then: () => void): void;
  /** The window gaining focus, and the document becoming visible. */
  onFocus(listener: () => void): Unlisten;
  onVisible(listener: () => void): Unlisten;
  translate(key: string): string;
  /** The pinned file named by the page address, if any. */
  initialPath: string | null;
}

export type PinStore = ReturnType<typeof createPinStore>;

export function createPinStore(deps: PinDeps) {
  const { api, translate } = deps;
  const cell = observableState<PinState>({ picture: deps.inShell ? null : SAMPLE_PICTURE, error: null, zoomed: false });
  const { get, set } = cell;
  let path = deps.initialPath;
  let latestId = 0;
  let shownId = 0;
  // The pin whose picture is being decoded: a second refresh meanwhile must not decode it again.
  let decodingId = 0;
  // Once the view has gone away no reply changes anything.
  let disposed = false;

  const ready = (id: number | null) => void api.pinReady(id).catch(() => undefined);

  const accept = (pin: PinnedImage | null) => {
    if (disposed) return;
    if (!pin) {
      if (latestId === 0) set({ picture: null });
      return;
    }
    // An older reply arriving late, or the picture already on screen.
    if (pin.id < latestId || pin.id === shownId || pin.id === decodingId) return;
    latestId = pin.id;
    decodingId = pin.id;
    path = pin.path;
    set({ zoomed: false });
    deps.decode(pin.dataUrl).then(
      () => {
        if (disposed) return;
        shownId = pin.id;
        set({ picture: pin.dataUrl, error: null });
        deps.afterPaint(() => disposed || ready(pin.id));
      },
      () => {
        if (disposed) return;
        shownId = pin.id;
        set({ error: translate("pinLoadFailed") });
        ready(pin.id);
      },
    );
  };

  const refresh = () => {
    api.getPinnedImage().then(accept, (failure) => {
      if (disposed) return;
      set({ error: translate(errorText(failure)) });
      ready(null);
    });
  };

  return {
    get,
    subscribe: cell.subscribe,

    /** Listens for pins and refreshes once listening, then on focus and visibility; the function returned ends it. */
    start() {
      disposed = false;
      if (!deps.inShell) return () => void (disposed = true);
      let alive = true;
      let release: Unlisten | null = null;
      void deps.listen<PinnedImage>("pin://show", ({ payload }) => accept(payload)).then((unlisten) => {
        if (!alive) return unlisten();
        release = unlisten;
        refresh();
      });
      const stopFocus = deps.onFocus(refresh);
      const stopVisible = deps.onVisible(refresh);
      return () => {
        alive = false;
        disposed = true;
        release?.();
        stopFocus();
        stopVisible();
      };
    },

    zoom() {
      api.zoomPin().then(
        (enlarged) => disposed || set({ zoomed: enlarged }),
        () => undefined,
      );
    },
    copy() {
      if (path) deps.writeClipboardImage(path).catch(() => undefined);
    },
    close() {
      api.closePin().catch(() => undefined);
    },
    /** The picture element itself failed to draw. */
    pictureFailed: () => set({ error: translate("pinLoadFailed") }),
  };
}
