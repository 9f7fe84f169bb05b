import { Circle, FolderCog, FolderOpen, Scan } from "lucide-react";
import { useState } from "react";
import { api } from "../../../bridge/api";
import type { AppSettingsView, FileOutputMode, OutputKind } from "../../../bridge/types";
import { useI18n } from "../../../i18n/useI18n";
import { Banner, Button, Section, SectionTitle, SegmentedControl, SwitchRow } from "../../../kit";
import { isMacPlatform } from "../../../page/pageUtils";
import { useObservable } from "../../../page/useObservable";
import { AccessCheckSection } from "./AccessCheckSection";
import { OutputFolderRow } from "./OutputFolderRow";
import { folderOf, type SettingsActions, type SwitchField } from "./settingsActions";

export interface SystemSettingsPanelProps {
  settings: AppSettingsView;
  actions: SettingsActions;
  languageError: string | null;
  onLanguageErrorClear: () => void;
}

export function SystemSettingsPanel({ settings, actions, languageError, onLanguageErrorClear }: SystemSettingsPanelProps) {
  const { t, lang, setLang } = useI18n();
  const [accessCheck] = useState(actions.accessCheck);
  const access = useObservable(accessCheck);
  const switchRow = (field: SwitchField, label: string, divider = false) => (
    <SwitchRow
      divider={divider}
      label={t(label)}
      checked={settings[field]}
      onChange={(v) => void actions.changeSwitch(field, v)}
    />
  );
  const folderRow = (label: string, kind: OutputKind) => (
    <OutputFolderRow
      label={label}
      kind={kind}
      path={folderOf(settings, kind)}
      onChoose={(chosen) => void actions.chooseFolder(chosen).then((changed) => changed && accessCheck.clear())}
      onReset={(chosen) => void actions.resetFolder(chosen).then(accessCheck.clear)}
    />
  );
  const mode: FileOutputMode = settings.fileOutputMode === "custom" ? "custom" : "alongside";

  return (
    <>
      <Section className="settings-files">
        <SectionTitle icon={<FolderCog size={17} />}>{t("fileResults")}</SectionTitle>
        <SegmentedControl<FileOutputMode>
          ariaLabel={t("fileResults")}
          value={mode}
          options={[
            { value: "alongside", label: t("nextToOriginal") },
            { value: "custom", label: t("customFolder") },
          ]}
          onChange={(next) => void actions.setFileOutputMode(next)}
        />
        {mode === "custom" && folderRow(t("fileResults"), "files")}
      </Section>
      <Section className="settings-screenshots">
        <SectionTitle icon={<Scan size={17} />}>{t("screenshots")}</SectionTitle>
        {folderRow(t("location"), "screenshot")}
      </Section>
      <Section className="settings-recordings">
        <SectionTitle icon={<Circle size={16} />}>{t("recordings")}</SectionTitle>
        {folderRow(t("location"), "recording")}
      </Section>
      <Section className="settings-switches">
        {switchRow("dragEnabled", "dragRings")}
        {switchRow("shareEnabled", "keltoDrop", true)}
        {switchRow("autostart", "autostart", true)}
      </Section>
      <Section className="settings-reveal-results">{switchRow("autoReveal", "showInFinder")}</Section>
      <AccessCheckSection access={access} onCheck={() => void accessCheck.check()} />
      {isMacPlatform && (
        <Section className="settings-permissions">
          <SectionTitle>{t("permissions")}</SectionTitle>
          <div className="home-permission-row">
            <Button variant="secondary" size="sm" block onClick={() => api.openScreenRecordingSettings().catch(() => undefined)}>
              <Scan size={15} />
              {t("screenPermission")}
            </Button>
            <Button variant="secondary" size="sm" block onClick={() => api.openFilesPermissionSettings().catch(() => undefined)}>
              <FolderOpen size={15} />
              {t("filesPermission")}
            </Button>
          </div>
        </Section>
      )}
      <Section className="settings-language">
        <SectionTitle>{t("language")}</SectionTitle>
        <SegmentedControl<"en" | "zh">
          ariaLabel={t("language")}
          value={lang === "zh" ? "zh" : "en"}
          options={[
            { value: "en", label: "English" },
            { value: "zh", label: "简体中文" },
          ]}
          onChange={(next) => {
            onLanguageErrorClear();
            setLang(next);
          }}
        />
        {languageError !== null && (
          <Banner compact tone="danger" role="alert" className="runtime-error">
            {languageError || t("languageSaveFailed")}
          </Banner>
        )}
      </Section>
    </>
  );
}
