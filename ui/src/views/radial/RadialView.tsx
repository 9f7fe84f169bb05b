import { useEffect, useState, useSyncExternalStore, type PointerEvent } from "react";
import { useI18n } from "../../i18n/useI18n";
import { classNames } from "../../page/classNames";
import { SharePanel } from "../home/SharePanel";
import { pageRadialDeps } from "./radialDeps";
import { createRadialStore, isShown, shownWedges, type RadialStore } from "./radialStore";
import { RingCenter } from "./RingCenter";
import { RingDragFile } from "./RingDragFile";
import { RingHint } from "./RingHint";
import { RingWedges } from "./RingWedges";
import "./radial.css";

/** The ring's store for the life of the view: started on mount, with Escape forwarded to it. */
function useRadialStore(): RadialStore {
  const [store] = useState(() => createRadialStore(pageRadialDeps()));
  useEffect(() => {
    const key = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || !store.escape()) return;
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener("keydown", key);
    const stop = store.start();
    return () => {
      window.removeEventListener("keydown", key);
      stop();
    };
  }, [store]);
  return store;
}

export function RadialView() {
  const { t } = useI18n();
  const store = useRadialStore();
  const state = useSyncExternalStore(store.subscribe, store.getState);

  if (!isShown(state)) return <div className="radial-stage radial-waiting" />;

  const { context, mode, active, busy, hint, error, sharePaths, dragPointer } = state;
  const wedges = shownWedges(state, t);
  const files = context.fileInfo;
  const first = files[0];
  const dragging = context.dragging;
  const formats = mode === "formats";
  const hintVisible = !error && !busy && !sharePaths && (hint !== null || dragging);

  const onStageMove = (event: PointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    store.pointerAt(event.clientX - box.left, event.clientY - box.top);
  };

  const onStagePress = (event: PointerEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) store.dismiss();
  };

  return (
    <>
      <div
        className={classNames("radial-stage", formats && "is-formats")}
        onPointerMove={onStageMove}
        onPointerLeave={store.leaveStage}
        onPointerDown={onStagePress}
      >
        <div className="radial-ambient" />
        <div className="radial-glass" />
        <RingWedges
          wedges={wedges}
          active={active}
          formats={formats}
          label={t(formats ? "chooseFormat" : "chooseAction")}
          onEnter={store.hover}
          onLeave={store.unhover}
          onChoose={store.choose}
        />
        <RingCenter fileInfo={files} formats={formats} busy={busy} hint={hint} error={error} t={t} onCloseError={store.closeError} />
        {hintVisible ? (
          <RingHint activeWedge={active !== null ? wedges[active] : undefined} formats={formats} hint={hint} t={t} />
        ) : null}
        {dragging && dragPointer && first?.preview ? (
          <RingDragFile fileInfo={files} preview={first.preview} pointer={dragPointer} t={t} />
        ) : null}
      </div>
      {sharePaths ? <SharePanel paths={sharePaths} onClose={store.shareClosed} onNotice={store.shareNotice} /> : null}
    </>
  );
}
