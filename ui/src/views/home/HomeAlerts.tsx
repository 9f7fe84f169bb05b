import { ShieldAlert, Sparkles } from "lucide-react";
import type { HotkeyStatus, UpdateStatus } from "../../bridge/types";
import { useI18n } from "../../i18n/useI18n";
import { Banner, Button } from "../../kit";
import { isMacPlatform } from "../../page/pageUtils";

export interface HomeAlertsProps {
  update: UpdateStatus | null;
  screenAccess: boolean | null;
  hotkeys: HotkeyStatus | null;
  onOpenUpdates: () => void;
  onOpenScreenSettings: () => void;
  onReclaimShortcuts: () => void;
}

/** Up to three banners over the drop area: update, screen access, shortcuts. */
export function HomeAlerts({ update, screenAccess, hotkeys, onOpenUpdates, onOpenScreenSettings, onReclaimShortcuts }: HomeAlertsProps) {
  const { t } = useI18n();
  const updateShown = update !== null && (update.state === "available" || update.state === "ready");
  const hotkeysShown = hotkeys !== null && !hotkeys.live;
  return (
    <div className="home-alerts">
      {updateShown && (
        <Banner
          tone="success"
          role="status"
          className="home-alert-update"
          icon={<Sparkles size={16} />}
          action={
            <Button variant="success" size="xs" onClick={onOpenUpdates}>
              {t("updateOpenPanel")}
            </Button>
          }
        >
          {t(update.state === "ready" ? "updateReadyOnPanel" : "updateAvailableOnPanel", {
            version: update.availableVersion ?? "",
          })}
        </Banner>
      )}
      {screenAccess === false && (
        <Banner
          tone="accent"
          role="alert"
          className="home-alert-screen"
          icon={<ShieldAlert size={16} />}
          action={
            // The screen-recording settings exist on macOS only; elsewhere the command can do nothing.
            isMacPlatform ? (
              <Button variant="primary" size="xs" onClick={onOpenScreenSettings}>
                {t("openScreenSettings")}
              </Button>
            ) : undefined
          }
        >
          {t("screenPermissionPrompt")}
        </Banner>
      )}
      {hotkeysShown && (
        <Banner
          tone="accent"
          role="alert"
          className="home-alert-hotkeys"
          icon={<ShieldAlert size={16} />}
          action={
            <Button variant="primary" size="xs" onClick={onReclaimShortcuts}>
              {t("hotkeysFix")}
            </Button>
          }
        >
          {t(hotkeys.others.length > 0 ? "hotkeysDead" : "hotkeysNotLive")}
        </Banner>
      )}
    </div>
  );
}
