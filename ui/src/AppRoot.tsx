import { lazy, Suspense, useEffect, useLayoutEffect, type ComponentType } from "react";
import { viewMounted } from "./bridge/shell";
import { viewFromUrl, type ViewName } from "./page/viewFromUrl";
import { HomeView } from "./views/home/HomeView";
import { RadialView } from "./views/radial/RadialView";
import { CaptureView } from "./views/capture/CaptureView";
import { RecorderView } from "./views/recorder/RecorderView";
import { PinView } from "./views/pin/PinView";
import { EditorView } from "./views/editor/EditorView";
import { ResultCardView } from "./views/resultCard/ResultCardView";
import { ShareNoticeView } from "./views/shareNotice/ShareNoticeView";

const viewComponents: Record<ViewName, ComponentType> = {
  main: HomeView,
  radial: RadialView,
  capture: CaptureView,
  recorder: RecorderView,
  pin: PinView,
  editor: EditorView,
  "result-card": ResultCardView,
  "share-notice": ShareNoticeView,
};

// Only in the dev server and the gallery build; the constant folds to false in the product,
// so the gallery module is not even emitted there.
const GalleryView = __KELTO_GALLERY__ ? lazy(() => import("./views/gallery/GalleryView")) : null;

function galleryRequested(): boolean {
  return GalleryView !== null && new URLSearchParams(globalThis.location?.search ?? "").get("view") === "gallery";
}

export function AppRoot() {
  const gallery = galleryRequested();
  const view = gallery ? "gallery" : viewFromUrl();

  // Before the first paint, so the page background and the view's rules apply at once.
  useLayoutEffect(() => {
    document.body.dataset.view = view;
  }, [view]);
  // After the view's own effects, which subscribe to its events.
  useEffect(() => viewMounted(), []);

  if (gallery && GalleryView) {
    return (
      <Suspense fallback={null}>
        <GalleryView />
      </Suspense>
    );
  }
  const View = viewComponents[view as ViewName];
  return <View />;
}
