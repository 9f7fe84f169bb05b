import { Circle, LoaderCircle, Maximize, ScanLine, Settings2, type LucideIcon } from "lucide-react";
import { DRAG_REGION_ATTRIBUTE, TITLE_BAR_REGION } from "../../bridge/shell";
import { useI18n } from "../../i18n/useI18n";
import { Button, IconButton, Kbd } from "../../kit";

export type BarAction = "fullscreen" | "capture" | "record";

interface BarButton {
  action: BarAction;
  label: string;
  tooltip?: string;
  icon: LucideIcon;
  iconSize: number;
  shortcut: string;
  macShortcut: string;
}

const barButtons: readonly BarButton[] = [
  { action: "fullscreen", label: "fullScreen", tooltip: "captureFullscreen", icon: Maximize, iconSize: 17, shortcut: "Alt+Shift+4", macShortcut: "⌥⇧4" },
  { action: "capture", label: "capture", icon: ScanLine, iconSize: 17, shortcut: "Alt+Shift+2", macShortcut: "⌥⇧2" },
  { action: "record", label: "record", icon: Circle, iconSize: 16, shortcut: "Alt+Shift+3", macShortcut: "⌥⇧3" },
];

export interface HomeBarProps {
  running: string | null;
  mac: boolean;
  sheetOpen: boolean;
  onAction: (action: BarAction) => void;
  onToggleSheet: () => void;
}

export function HomeBar({ running, mac, sheetOpen, onAction, onToggleSheet }: HomeBarProps) {
  const { t } = useI18n();
  const dragRegion = { [DRAG_REGION_ATTRIBUTE]: TITLE_BAR_REGION };
  return (
    <header className="home-bar" {...dragRegion}>
      <div className="home-brand" {...dragRegion}>
        <img className="home-mark" src="/kelto-icon.png" alt="" width={26} height={26} draggable={false} />
        <strong>Kelto</strong>
        <span className="home-brand-sub">Your Files</span>
      </div>
      <nav className="home-bar-actions">
        {barButtons.map(({ action, label, tooltip, icon: Icon, iconSize, shortcut, macShortcut }) => (
          <Button
            key={action}
            variant="secondary"
            size="md"
            data-action={action}
            title={tooltip ? t(tooltip) : undefined}
            onClick={() => onAction(action)}
          >
            {running === action ? <LoaderCircle size={iconSize} className="spin" /> : <Icon size={iconSize} />}
            <span>{t(label)}</span>
            <Kbd size="sm">{mac ? macShortcut : shortcut}</Kbd>
          </Button>
        ))}
        <IconButton label={t("settings")} size="md" active={sheetOpen} onClick={onToggleSheet}>
          <Settings2 size={19} />
        </IconButton>
      </nav>
    </header>
  );
}
