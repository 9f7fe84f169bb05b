import { Check, Circle, FolderCog, FolderOpen, FolderSearch, LoaderCircle, RotateCw, Scan, ShieldCheck, X } from "lucide-react";
import { useState, type Dispatch, type SetStateAction } from "react";
import { api } from "../../../bridge/api";
import { openDialog } from "../../../bridge/shell";
import type { AppSettingsView, FileOutputMode, OutputAccess, OutputKind } from "../../../bridge/types";
import { translate } from "../../../i18n/language";
import { toastDurations } from "../../../i18n/lookupText";
import { useI18n } from "../../../i18n/useI18n";
import { Banner, Button, InlineCode, Section, SectionTitle, SegmentedControl, Surface, SwitchRow } from "../../../kit";
import { errorText, isMacPlatform } from "../../../page/pageUtils";

type SwitchField = "dragEnabled" | "shareEnabled" | "autostart" | "autoReveal" | "updateCheckEnabled";

const kindCaptions: Record<OutputKind, string> = { screenshot: "screenshots", recording: "recordings", files: "fileResults" };

const folderOf = (settings: AppSettingsView, kind: OutputKind) =>
  kind === "screenshot" ? settings.screenshotDir : kind === "recording" ? settings.recordingDir : settings.fileOutputDir;

const switchCommands: Record<SwitchField, (enabled: boolean) => Promise<unknown>> = {
  dragEnabled: api.setDragEnabled,
  shareEnabled: api.setShareEnabled,
  autostart: api.setAutostart,
  autoReveal: api.setAutoReveal,
  updateCheckEnabled: api.setUpdateCheckEnabled,
};

/** The value a switch's reply confirms: launch at login's reported state wins over its `state`. */
function confirmedValue(field: SwitchField, asked: boolean, reply: unknown): boolean {
  if (field === "updateCheckEnabled") return asked;
  const record = (reply ?? {}) as { enabled?: boolean; state?: { enabled?: boolean }; autostart?: boolean | null };
  if (field === "autostart" && typeof record.autostart === "boolean") return record.autostart;
  const enabled = record.state !== undefined ? record.state.enabled : record.enabled;
  return typeof enabled === "boolean" ? enabled : asked;
}

export interface SettingsActions {
  settings: AppSettingsView;
  onSettingsChange: Dispatch<SetStateAction<AppSettingsView>>;
  showHomeToast: (text: string, duration: number) => void;
}

/** A switch moves at once, settles on the back end's answer, and on failure puts back what was shown. */
export function useSwitchChange({ settings, onSettingsChange, showHomeToast }: SettingsActions) {
  return async (field: SwitchField, value: boolean) => {
    const snapshot = settings;
    onSettingsChange((shown) => ({ ...shown, [field]: value }));
    try {
      const reply = await switchCommands[field](value);
      onSettingsChange((shown) => ({ ...shown, [field]: confirmedValue(field, value, reply) }));
    } catch (failure) {
      onSettingsChange(snapshot);
      showHomeToast(translate(errorText(failure)), toastDurations.error);
    }
  };
}

export interface SystemSettingsPanelProps extends SettingsActions {
  languageError: string | null;
  onLanguageErrorClear: () => void;
}

export function SystemSettingsPanel(props: SystemSettingsPanelProps) {
  const { settings, onSettingsChange, showHomeToast, languageError, onLanguageErrorClear } = props;
  const { t, lang, setLang } = useI18n();
  const [accessRows, setAccessRows] = useState<OutputAccess[] | null>(null);
  const [checking, setChecking] = useState(false);
  const changeSwitch = useSwitchChange(props);

  const showFailure = (failure: unknown) => showHomeToast(translate(errorText(failure)), toastDurations.error);

  const replaceFrom = async (pending: Promise<AppSettingsView>) => {
    try {
      onSettingsChange(await pending);
    } catch (failure) {
      showFailure(failure);
    }
  };

  const chooseFolder = async (kind: OutputKind) => {
    let chosen: string | string[] | null;
    try {
      chosen = await openDialog({ directory: true, multiple: false, defaultPath: folderOf(settings, kind) });
    } catch (failure) {
      showFailure(failure);
      return;
    }
    if (typeof chosen !== "string" || chosen === "") return;
    await replaceFrom(api.setOutputDirectory(kind, chosen));
    setAccessRows(null);
  };

  const resetFolder = async (kind: OutputKind) => {
    await replaceFrom(api.setOutputDirectory(kind, null));
    setAccessRows(null);
  };

  const checkAccess = async () => {
    setChecking(true);
    try {
      setAccessRows(await api.checkOutputAccess());
    } catch (failure) {
      showFailure(failure);
    } finally {
      setChecking(false);
    }
  };

  const folderRow = (label: string, kind: OutputKind) => {
    const path = folderOf(settings, kind);
    return (
      <Surface variant="inset" radius="md" className="settings-output" data-kind={kind}>
        <div className="settings-output-head">
          <span>{label}</span>
          <Button variant="quiet" size="xs" onClick={() => void resetFolder(kind)}>
            {t("reset")}
          </Button>
        </div>
        <InlineCode className="settings-path" title={path}>
          <FolderOpen size={16} />
          <span>{path}</span>
        </InlineCode>
        <div className="settings-output-actions">
          <Button variant="secondary" size="sm" className="settings-choose" onClick={() => void chooseFolder(kind)}>
            <FolderSearch size={15} />
            {t("chooseFolder")}
          </Button>
          <Button
            variant="secondary"
            size="sm"
            className="settings-reveal"
            onClick={() => api.revealOutputDirectory(kind).catch(() => undefined)}
          >
            {t("revealFolder")}
          </Button>
        </div>
      </Surface>
    );
  };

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
          onChange={(next) => void replaceFrom(api.setFileOutputMode(next))}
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
        <SwitchRow label={t("dragRings")} checked={settings.dragEnabled} onChange={(v) => void changeSwitch("dragEnabled", v)} />
        <SwitchRow
          divider
          label={t("keltoDrop")}
          checked={settings.shareEnabled}
          onChange={(v) => void changeSwitch("shareEnabled", v)}
        />
        <SwitchRow divider label={t("autostart")} checked={settings.autostart} onChange={(v) => void changeSwitch("autostart", v)} />
      </Section>
      <Section className="settings-reveal-results">
        <SwitchRow label={t("showInFinder")} checked={settings.autoReveal} onChange={(v) => void changeSwitch("autoReveal", v)} />
      </Section>
      <Section className="settings-access">
        <SectionTitle icon={<ShieldCheck size={17} />}>{t("accessCheck")}</SectionTitle>
        <Button variant="secondary" size="md" block className="settings-wide-button" onClick={() => void checkAccess()}>
          {checking ? <LoaderCircle size={15} className="spin" /> : <RotateCw size={15} />}
          {checking ? t("checking") : t("checkAccess")}
        </Button>
        {accessRows && (
          <div className="home-checks">
            {accessRows.map((row) => (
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
