import { Check, LoaderCircle, RotateCw, ShieldCheck, X } from "lucide-react";
import type { OutputKind } from "../../../bridge/types";
import { useI18n } from "../../../i18n/useI18n";
import { Banner, Button, Section, SectionTitle } from "../../../kit";
import type { AccessState } from "./settingsActions";

const kindCaptions: Record<OutputKind, string> = { screenshot: "screenshots", recording: "recordings", files: "fileResults" };

/** The access check's button and, once it has run, one row per output folder. */
export function AccessCheckSection({ access, onCheck }: { access: AccessState; onCheck: () => void }) {
  const { t } = useI18n();
  const { rows, checking } = access;
  return (
    <Section className="settings-access">
      <SectionTitle icon={<ShieldCheck size={17} />}>{t("accessCheck")}</SectionTitle>
      <Button variant="secondary" size="md" block className="settings-wide-button" onClick={onCheck}>
        {checking ? <LoaderCircle size={15} className="spin" /> : <RotateCw size={15} />}
        {checking ? t("checking") : t("checkAccess")}
      </Button>
      {rows && (
        <div className="home-checks">
          {rows.map((row) => (
            <Banner
              key={row.kind}
              compact
              tone={row.ok ? "success" : "danger"}
              className="home-check"
              data-kind={row.kind}
              icon={row.ok ? <Check size={15} /> : <X size={15} />}
            >
              <strong>{t(kindCaptions[row.kind])}</strong>
              <small>{row.ok ? t("accessOk") : t("accessDenied")}</small>
            </Banner>
          ))}
        </div>
      )}
    </Section>
  );
}
