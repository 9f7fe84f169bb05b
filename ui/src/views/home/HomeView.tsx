import { useEffect } from "react";
import { Toast } from "../../kit";
import { classNames } from "../../page/classNames";
import { isMacPlatform } from "../../page/pageUtils";
import { DropArea } from "./DropArea";
import { isDragging } from "./homeDrag";
import { HomeAlerts } from "./HomeAlerts";
import { HomeBar } from "./HomeBar";
import { RecentCard } from "./RecentCard";
import { SettingsSheet } from "./settings/SettingsSheet";
import { SetupChecklist } from "./settings/SetupChecklist";
import { SharePanel } from "./SharePanel";
import { useHomeStores } from "./useHomeStores";
import { useObservable } from "../../page/useObservable";
import "./home.css";

export type { HomeAction } from "./homeStore";

/** Escape closes the sheet, unless a dialog above it takes the key itself. */
function useEscapeCloses(open: boolean, dialogAbove: boolean, close: () => void) {
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !dialogAbove) close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, dialogAbove, close]);
}

export function HomeView() {
  const { home, drag, update, runtime, buttons } = useHomeStores();
  const state = useObservable(home);
  const dragState = useObservable(drag);
  useEscapeCloses(state.sheetOpen, state.sharePaths !== null || state.checklistShown, home.closeSheet);

  return (
    <div
      className={classNames("home", isMacPlatform && "is-mac")}
      onDragOver={(event) => {
        const effect = drag.rootDragOver({ x: event.clientX, y: event.clientY });
        if (effect === null) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = effect;
      }}
      onDrop={(event) => {
        if (drag.rootDrop({ x: event.clientX, y: event.clientY })) event.preventDefault();
      }}
    >
      <HomeBar
        running={state.running}
        mac={isMacPlatform}
        sheetOpen={state.sheetOpen}
        onAction={home.barAction}
        onToggleSheet={home.toggleSheet}
      />
      <main className="home-main">
        <DropArea
          running={state.running}
          dragging={isDragging(dragState)}
          dropTarget={dragState.dropTarget}
          dragPaths={dragState.dragPaths}
          buttonRef={(target, element) => {
            buttons[target] = element;
          }}
          onButton={home.bigButton}
          alerts={
            <HomeAlerts
              update={update.status}
              screenAccess={state.screenAccess}
              hotkeys={state.hotkeys}
              reclaiming={state.reclaiming}
              reclaimFailed={state.reclaimFailed}
              onOpenUpdates={home.openUpdatesTab}
              onOpenScreenSettings={home.openScreenSettings}
              onReclaimShortcuts={home.reclaimShortcuts}
            />
          }
        />
        <div className="home-side">
          <RecentCard
            entries={state.entries}
            search={state.search}
            onSearch={home.setSearch}
            onSend={home.openShare}
            onDragStart={drag.recentDragStart}
            onDragEnd={(event) => drag.recentDragEnd({ x: event.clientX, y: event.clientY })}
          />
        </div>
      </main>
      {state.toast && (
        <Toast key={state.toast.id} className="main-toast" role="status" aria-live="polite">
          {state.toast.text}
        </Toast>
      )}
      <SettingsSheet
        open={state.sheetOpen}
        tab={state.sheetTab}
        settings={state.settings}
        languageError={state.languageError}
        onTabChange={home.setSheetTab}
        onClose={home.closeSheet}
        actions={home.settingsActions}
        onLanguageErrorClear={home.clearLanguageError}
        runtime={runtime}
      />
      {state.checklistShown && <SetupChecklist onDone={home.markSetupReviewed} onOpenRuntime={home.openRuntimeTab} />}
      {state.sharePaths !== null && <SharePanel paths={state.sharePaths} onClose={home.closeShare} onNotice={home.shareNotice} />}
    </div>
  );
}
