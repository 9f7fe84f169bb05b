import { ArrowRight, FileAudio, FileImage, FileOutput, FileSpreadsheet, FileText, FileType, FileVideo, LoaderCircle, Presentation, ScanText, Wrench, type LucideIcon } from "lucide-react";
import type { CSSProperties, ReactNode } from "react";
import { useI18n } from "../../i18n/useI18n";
import { Button, Surface, type ButtonVariant } from "../../kit";
import { classNames } from "../../page/classNames";
import { dropArtCards, type DropArtTone } from "./dropArt";
import { targetAccepts, type DropTarget } from "./dropRules";

const toneIcons: Record<DropArtTone, LucideIcon> = {
  pdf: FileType,
  document: FileText,
  video: FileVideo,
  image: FileImage,
  audio: FileAudio,
  sheet: FileSpreadsheet,
  presentation: Presentation,
};

interface BigButton {
  target: DropTarget;
  action: string;
  label: string;
  variant: ButtonVariant;
  icon: LucideIcon;
}

const bigButtons: readonly BigButton[] = [
  { target: "formats", action: "convert", label: "convertFiles", variant: "primary", icon: FileOutput },
  { target: "tools", action: "tools", label: "fileTools", variant: "secondary", icon: Wrench },
  { target: "ocr", action: "ocr", label: "ocr", variant: "secondary", icon: ScanText },
];

export interface DropAreaProps {
  running: string | null;
  dragging: boolean;
  dropTarget: DropTarget | null;
  dragPaths: string[] | null;
  buttonRef: (target: DropTarget, element: HTMLButtonElement | null) => void;
  onButton: (target: DropTarget) => void;
  alerts: ReactNode;
}

function DropArt() {
  return (
    <div className="home-drop-art" aria-hidden="true">
      {dropArtCards.map((card) => {
        const Icon = toneIcons[card.tone];
        const style = { "--angle": card.angle, "--x": card.x, "--y": card.y, zIndex: card.zIndex } as CSSProperties;
        return (
          <span key={card.tone} className={classNames("home-drop-card", `tone-${card.tone}`)} style={style}>
            <Icon size={23} strokeWidth={1.7} />
          </span>
        );
      })}
    </div>
  );
}

export function DropArea({ running, dragging, dropTarget, dragPaths, buttonRef, onButton, alerts }: DropAreaProps) {
  const { t } = useI18n();
  return (
    <Surface radius="hero" className="home-drop">
      {alerts}
      <DropArt />
      <h1>{t("homeDropTitle")}</h1>
      <div className={classNames("home-primary-actions", dragging && "has-drop-target")}>
        {bigButtons.map(({ target, action, label, variant, icon: Icon }) => {
          const refused = dragging && dragPaths !== null && !targetAccepts(target, dragPaths);
          return (
            <Button
              key={target}
              ref={(element) => buttonRef(target, element)}
              variant={variant}
              size="xl"
              data-target={target}
              disabled={refused}
              className={classNames(
                dragging && "is-drop-candidate",
                refused && "is-drop-unavailable",
                dragging && !refused && dropTarget === target && "is-drop-target",
              )}
              onClick={() => onButton(target)}
            >
              {running === action ? <LoaderCircle size={18} className="spin" /> : <Icon size={18} />}
              <span>{t(label)}</span>
            </Button>
          );
        })}
      </div>
      <p className="home-drop-hint">
        <ArrowRight size={14} />
        <span>{t("homeDropHint")}</span>
      </p>
    </Surface>
  );
}
