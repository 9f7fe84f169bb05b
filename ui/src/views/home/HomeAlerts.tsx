import { LoaderCircle, ShieldAlert, Sparkles } from "lucide-react";
import type { HotkeyStatus, Language, UpdateStatus } from "../../bridge/types";
import type { Translate } from "../../i18n/lookupText";
import { useI18n } from "../../i18n/useI18n";
import { Banner, Button } from "../../kit";
import { isMacPlatform } from "../../page/pageUtils";
import { shortcutList } from "./shortcuts";

export interface HomeAlertsProps {
  update: UpdateStatus | null;
  screenAccess: boolean | null;
  hotkeys: HotkeyStatus | null;
  /** The shortcuts are being taken back. */
  reclaiming: boolean;
  /** The last attempt to take them back ended with some still held. */
  reclaimFailed: boolean;
  onOpenUpdates: () => void;
  onOpenScreenSettings: () => void;
  onReclaimShortcuts: () => void;
}

/** Up to three banners at the top of the drop area: update, screen access, shortcuts. */
export function HomeAlerts(props: HomeAlertsProps) {
  const { update, screenAccess, hotkeys, reclaiming, reclaimFailed, onOpenUpdates, onOpenScreenSettings, onReclaimShortcuts } = props;
  const { t, lang } = useI18n();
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
            <Button variant="primary" size="xs" disabled={reclaiming} aria-busy={reclaiming} onClick={onReclaimShortcuts}>
              {reclaiming && <LoaderCircle size={13} className="spin" aria-hidden="true" />}
              {t("hotkeysFix")}
            </Button>
          }
        >
          {hotkeysText(hotkeys, reclaimFailed, lang, t)}
        </Banner>
      )}
    </div>
  );
}

/** What the shortcuts alert says: which shortcuts another program holds, when the back end names them. */
function hotkeysText(status: HotkeyStatus, reclaimFailed: boolean, lang: Language, t: Translate): string {
  if (status.others.length > 0) return t("hotkeysDead");
  const failed = status.failed ?? [];
  if (failed.length === 0) return t("hotkeysNotLive");
  const shortcuts = shortcutList(failed, lang, t);
  return reclaimFailed ? t("hotkeysStillHeld", { shortcuts }) : t("hotkeysHeld", { shortcuts, count: failed.length });
}
