import { useEffect } from "react";
import { Button, Surface } from "../../../kit";
import { useI18n } from "../../../i18n/useI18n";

export interface SetupChecklistProps {
  onDone: () => void;
  onOpenRuntime: () => void;
}

/** The first-run dialog's frame; Escape and its start button dismiss it. */
export function SetupChecklist({ onDone }: SetupChecklistProps) {
  const { t } = useI18n();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onDone();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onDone]);
  return (
    <div className="setup-scrim" role="dialog" aria-modal="true" aria-label={t("setupTitle")}>
      <Surface variant="solid" radius="lg" className="setup-card">
        <div className="setup-head">
          <h2>{t("setupTitle")}</h2>
          <p>{t("setupIntro")}</p>
        </div>
        <div className="setup-foot">
          <Button variant="outline" size="sm" onClick={onDone}>
            {t("setupStart")}
          </Button>
        </div>
      </Surface>
    </div>
  );
}
