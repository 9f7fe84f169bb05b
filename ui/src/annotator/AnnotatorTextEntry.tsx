import { Check } from "lucide-react";
import { useEffect, useRef } from "react";
import { useI18n } from "../i18n/useI18n";
import { IconButton, TextInput, Toolbar } from "../kit";
import type { Point } from "./model/annotation";

export interface AnnotatorTextEntryProps {
  anchor: Point;
  text: string;
  onChange: (text: string) => void;
  onConfirm: () => void;
  onCancel: () => void;
}

/** The entry for a text mark; Enter or Confirm commits it, Escape drops it. */
export function AnnotatorTextEntry({ anchor, text, onChange, onConfirm, onCancel }: AnnotatorTextEntryProps) {
  const { t } = useI18n();
  const input = useRef<HTMLInputElement>(null);

  // Focused as it opens, and again each time a click moves it.
  useEffect(() => {
    input.current?.focus();
  }, [anchor]);

  return (
    <Toolbar tone="dark" className="annotator-text-entry">
      <TextInput
        ref={input}
        className="ui-input--dark ui-input--compact"
        value={text}
        placeholder={t("textAnnotation")}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            onConfirm();
          } else if (event.key === "Escape") {
            event.preventDefault();
            onCancel();
          }
        }}
      />
      <IconButton label={t("confirm")} variant="toolbar-primary" size="sm" onClick={onConfirm}>
        <Check size={15} aria-hidden="true" />
      </IconButton>
    </Toolbar>
  );
}
