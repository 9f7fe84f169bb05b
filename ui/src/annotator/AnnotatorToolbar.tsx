import { Check, Copy, ImagePlus, LoaderCircle, Save, Scissors, Undo2, type LucideIcon } from "lucide-react";
import { useI18n } from "../i18n/useI18n";
import { Button, IconButton, Toolbar, ToolbarDivider, type ButtonVariant } from "../kit";
import type { StampKind } from "./model/annotation";
import { stampKinds } from "./tools/stamp";
import type { AnnotationTool } from "./tools/tool";
import { annotatorTools } from "./tools/toolTable";

export interface AnnotatorToolbarProps {
  tool: AnnotationTool;
  stamp: StampKind;
  cropPending: boolean;
  canUndo: boolean;
  /** The save that runs, if any, and whether Copy started it. */
  saving: { copying: boolean } | null;
  onTool: (tool: AnnotationTool) => void;
  onStamp: (stamp: StampKind) => void;
  onApplyCrop: () => void;
  onAddBackground: () => void;
  onCutout: () => void;
  onUndo: () => void;
  onSave: () => void;
  onCopy: () => void;
}

interface LabelledButtonProps {
  icon: LucideIcon;
  text: string;
  variant?: ButtonVariant;
  active?: boolean;
  busy?: boolean;
  onClick: () => void;
  name?: string;
}

/** Icon then text; in a narrow window the style sheet keeps the text for assistive technology only. */
function LabelledButton({ icon: Icon, text, variant = "toolbar", active, busy, onClick, name }: LabelledButtonProps) {
  return (
    <Button variant={variant} size="sm" active={active} title={text} onClick={onClick} className="annotator-button" data-name={name}>
      {busy ? <LoaderCircle size={15} className="spin" aria-hidden="true" /> : <Icon size={15} aria-hidden="true" />}
      <span className="annotator-button-text">{text}</span>
    </Button>
  );
}

export function AnnotatorToolbar(props: AnnotatorToolbarProps) {
  const { t } = useI18n();
  return (
    <Toolbar tone="dark" className="annotator-toolbar">
      {annotatorTools.map((entry) => (
        <LabelledButton
          key={entry.id}
          name={entry.id}
          icon={entry.icon}
          text={t(entry.textKey)}
          active={props.tool === entry.id}
          onClick={() => props.onTool(entry.id)}
        />
      ))}
      <ToolbarDivider />
      {props.tool === "stamp" &&
        stampKinds.map(({ kind, icon: Icon, labelKey }) => (
          <IconButton
            key={kind}
            data-name={`stamp-${kind}`}
            label={t(labelKey)}
            variant="toolbar"
            size="sm"
            active={props.stamp === kind}
            onClick={() => props.onStamp(kind)}
          >
            <Icon size={15} aria-hidden="true" />
          </IconButton>
        ))}
      <ToolbarDivider />
      {props.cropPending && (
        <LabelledButton name="apply-crop" icon={Check} text={t("applyCrop")} variant="toolbar-primary" onClick={props.onApplyCrop} />
      )}
      <LabelledButton name="add-background" icon={ImagePlus} text={t("addBackground")} onClick={props.onAddBackground} />
      <LabelledButton name="cutout" icon={Scissors} text={t("cutout")} onClick={props.onCutout} />
      <IconButton data-name="undo" label={t("undo")} variant="toolbar" size="sm" disabled={!props.canUndo} onClick={props.onUndo}>
        <Undo2 size={15} aria-hidden="true" />
      </IconButton>
      <LabelledButton
        name="save"
        icon={Save}
        text={t("saveCopy")}
        variant="toolbar-primary"
        busy={props.saving !== null && !props.saving.copying}
        onClick={props.onSave}
      />
      <LabelledButton name="copy" icon={Copy} text={t("copy")} busy={props.saving?.copying === true} onClick={props.onCopy} />
    </Toolbar>
  );
}
