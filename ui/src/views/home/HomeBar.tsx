import { Circle, LoaderCircle, Maximize, ScanLine, Settings2, type LucideIcon } from "lucide-react";
import { useRef } from "react";
import { DRAG_REGION_ATTRIBUTE, TITLE_BAR_REGION } from "../../bridge/shell";
import { useI18n } from "../../i18n/useI18n";
import { Button, IconButton, Kbd, useFitLevel } from "../../kit";
import { barShortcuts, type BarAction } from "./shortcuts";

export type { BarAction } from "./shortcuts";

const barLooks: Record<BarAction, { icon: LucideIcon; iconSize: number; tooltip?: string }> = {
  fullscreen: { icon: Maximize, iconSize: 17, tooltip: "captureFullscreen" },
  capture: { icon: ScanLine, iconSize: 17 },
  record: { icon: Circle, iconSize: 16 },
};

// What the bar gives up, in turn, when it is too narrow: the shortcut chips, then the labels
// (the icons and tooltips stay).
const fitLevels = ["full", "compact", "icons"] as const;

export interface HomeBarProps {
  running: string | null;
  mac: boolean;
  sheetOpen: boolean;
  onAction: (action: BarAction) => void;
  onToggleSheet: () => void;
}

export function HomeBar({ running, mac, sheetOpen, onAction, onToggleSheet }: HomeBarProps) {
  const { t, lang } = useI18n();
  const bar = useRef<HTMLElement>(null);
  useFitLevel(bar, fitLevels, [lang, mac]);
  const dragRegion = { [DRAG_REGION_ATTRIBUTE]: TITLE_BAR_REGION };
  return (
    <header className="home-bar" ref={bar} {...dragRegion}>
      <div className="home-brand" {...dragRegion}>
        <img className="home-mark" src="/kelto-icon.png" alt="" width={26} height={26} draggable={false} />
        <strong>Kelto</strong>
        <span className="home-brand-sub">Your Files</span>
      </div>
      <nav className="home-bar-actions">
        {barShortcuts.map(({ action, label, shortcut, macShortcut }) => {
          const { icon: Icon, iconSize, tooltip } = barLooks[action];
          const keys = mac ? macShortcut : shortcut;
          return (
            <Button
              key={action}
              variant="secondary"
              size="md"
              data-action={action}
              title={`${t(tooltip ?? label)} (${keys})`}
              onClick={() => onAction(action)}
            >
              {running === action ? <LoaderCircle size={iconSize} className="spin" /> : <Icon size={iconSize} />}
              <span className="home-bar-label">{t(label)}</span>
              <Kbd size="sm">{keys}</Kbd>
            </Button>
          );
        })}
        <IconButton label={t("settings")} size="md" active={sheetOpen} onClick={onToggleSheet}>
          <Settings2 size={19} />
        </IconButton>
      </nav>
    </header>
  );
}
