import { X } from "lucide-react";
import type { AppSettingsView } from "../../../bridge/types";
import { IconButton, Surface } from "../../../kit";
import { classNames } from "../../../page/classNames";
import { useI18n } from "../../../i18n/useI18n";

export type SheetTab = "system" | "runtime" | "updates";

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
}

/** The sheet's frame: always present, moved out of sight while closed. Its tabs fill the body. */
export function SettingsSheet({ open, tab, onClose }: SettingsSheetProps) {
  const { t } = useI18n();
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
        <div className="home-settings-body" />
      </Surface>
    </>
  );
}
