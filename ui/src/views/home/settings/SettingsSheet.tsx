import { Cpu, SlidersHorizontal, Sparkles, X, type LucideIcon } from "lucide-react";
import { useEffect, useLayoutEffect, useRef } from "react";
import type { AppSettingsView } from "../../../bridge/types";
import { useI18n } from "../../../i18n/useI18n";
import { Button, IconButton, Surface, useFitLevel } from "../../../kit";
import { classNames } from "../../../page/classNames";
import { RuntimeComponentsTab } from "./RuntimeComponentsTab";
import type { SettingsActions } from "./settingsActions";
import { SystemSettingsPanel } from "./SystemSettingsPanel";
import { UpdatesPanel } from "./UpdatesPanel";
import type { RuntimeState } from "./runtimeStore";
import "./settings.css";

export type SheetTab = "system" | "runtime" | "updates";

const tabs: ReadonlyArray<{ tab: SheetTab; icon: LucideIcon; caption: string }> = [
  { tab: "system", icon: SlidersHorizontal, caption: "systemSettings" },
  { tab: "runtime", icon: Cpu, caption: "runtimeComponents" },
  { tab: "updates", icon: Sparkles, caption: "updates" },
];

const tabFitLevels = ["full", "captions"] as const;

const tabCaptions: Record<SheetTab, string> = {
  system: "systemSettings",
  runtime: "runtimeComponents",
  updates: "updates",
};

export interface SettingsSheetProps {
  open: boolean;
  tab: SheetTab;
  settings: AppSettingsView;
  languageError: string | null;
  onTabChange: (tab: SheetTab) => void;
  onClose: () => void;
  actions: SettingsActions;
  onLanguageErrorClear: () => void;
  runtime: RuntimeState;
}

/** The sheet's frame: always present, moved out of sight while closed; one panel per tab. */
export function SettingsSheet(props: SettingsSheetProps) {
  const { open, tab, onTabChange, onClose, runtime, settings, actions } = props;
  const { t, lang } = useI18n();
  // The tabs drop their icons when the row is too narrow for them; should they still not fit,
  // the row scrolls to the selected one, however the sheet was opened.
  const tabRow = useRef<HTMLDivElement>(null);
  useFitLevel(tabRow, tabFitLevels, [lang]);
  useLayoutEffect(() => {
    const row = tabRow.current;
    if (!row) return;
    const reveal = () => {
      const selected = row.querySelector<HTMLElement>('[aria-selected="true"]');
      if (selected) scrollIntoRow(row, selected);
    };
    reveal();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(reveal);
    observer.observe(row);
    return () => observer.disconnect();
  }, [tab, open, lang]);
  const machine = runtime.info;
  // Each tab starts at its top.
  const body = useRef<HTMLDivElement>(null);
  useEffect(() => {
    body.current?.scrollTo(0, 0);
  }, [tab]);
  return (
    <>
      {open && <div className="home-sheet-backdrop" onClick={onClose} />}
      <Surface
        as="aside"
        variant="solid"
        radius="lg"
        className={classNames("home-settings", open && "is-open")}
        aria-hidden={open ? undefined : true}
        data-tab={tab}
      >
        <div className="home-settings-head">
          <IconButton label={t("close")} variant="ghost" size="md" className="home-settings-close" onClick={onClose}>
            <X size={19} />
          </IconButton>
          <h2>{t(tabCaptions[tab])}</h2>
        </div>
        <div className="home-settings-tabs" role="tablist" aria-label={t("settings")} ref={tabRow}>
          {tabs.map(({ tab: id, icon: Icon, caption }) => (
            <Button
              key={id}
              variant="tab"
              size="md"
              role="tab"
              id={`settings-tab-${id}`}
              aria-controls={`settings-panel-${id}`}
              aria-selected={tab === id}
              active={tab === id}
              onClick={() => onTabChange(id)}
            >
              <Icon size={16} />
              <span className="home-settings-tab-caption">{t(caption)}</span>
            </Button>
          ))}
        </div>
        <div className="home-settings-body" ref={body}>
          <div
            className="home-settings-panel"
            role="tabpanel"
            id={`settings-panel-${tab}`}
            aria-labelledby={`settings-tab-${tab}`}
          >
            {tab === "system" && (
              <SystemSettingsPanel
                settings={settings}
                actions={actions}
                languageError={props.languageError}
                onLanguageErrorClear={props.onLanguageErrorClear}
              />
            )}
            {tab === "runtime" && <RuntimeComponentsTab runtime={runtime} />}
            {tab === "updates" && (
              <UpdatesPanel
                feedUrl={settings.updateFeedUrl ?? ""}
                autoCheck={settings.updateCheckEnabled ?? true}
                onAutoCheckChange={(enabled) => void actions.changeSwitch("updateCheckEnabled", enabled)}
                system={
                  machine
                    ? {
                        platform: machine.platform,
                        osVersion: machine.osVersion,
                        architecture: machine.architecture,
                        appVersion: machine.appVersion,
                      }
                    : null
                }
              />
            )}
          </div>
        </div>
      </Surface>
    </>
  );
}

/** Scrolls the row sideways, only as far as needed, so that the whole tab shows. */
function scrollIntoRow(row: HTMLElement, tab: HTMLElement) {
  // Where the tab lies in the row's scrolled content; the sheet's slide moves both boxes alike.
  const tabBox = tab.getBoundingClientRect();
  const left = tabBox.left - row.getBoundingClientRect().left - row.clientLeft + row.scrollLeft;
  const right = left + tabBox.width;
  const padding = parseFloat(getComputedStyle(row).paddingLeft) || 0;
  if (left - padding < row.scrollLeft) row.scrollLeft = left - padding;
  else if (right + padding > row.scrollLeft + row.clientWidth) row.scrollLeft = right + padding - row.clientWidth;
}
