// The gallery's sections, one family of the kit each.
import {
  AlertTriangle,
  ArrowUpRight,
  Check,
  CheckCircle2,
  Copy,
  FileOutput,
  FolderCog,
  Info,
  LoaderCircle,
  Pin,
  ScanLine,
  Send,
  Settings2,
  Trash2,
  Undo2,
  Wrench,
  X,
} from "lucide-react";
import { useState } from "react";
import { useI18n } from "../../i18n/useI18n";
import {
  Badge,
  Banner,
  Button,
  Checkbox,
  CheckboxBox,
  EmptyState,
  IconButton,
  InlineCode,
  Kbd,
  ProgressBar,
  SearchField,
  Section,
  SectionTitle,
  SegmentedControl,
  Surface,
  SwitchRow,
  TextArea,
  TextInput,
  Toast,
  Toolbar,
  ToolbarDivider,
  type ButtonSize,
  type ButtonVariant,
  type SurfaceVariant,
} from "../../kit";

const lightVariants: ButtonVariant[] = ["primary", "secondary", "ghost", "card", "plain", "quiet", "outline", "danger", "success", "tab"];
const darkVariants: ButtonVariant[] = ["toolbar", "toolbar-primary", "toolbar-danger", "inverse", "glass-dark"];
const sizes: ButtonSize[] = ["xs", "sm", "md", "lg", "xl"];
const surfaces: SurfaceVariant[] = ["glass", "solid", "muted", "danger", "inset", "dark", "plain"];

export function ButtonSection() {
  const { t } = useI18n();
  return (
    <Section>
      <SectionTitle icon={<Settings2 size={17} />} actions={<Badge tone="accent">{t("itemCount", { count: 15 })}</Badge>}>
        Button
      </SectionTitle>
      <div className="gallery-grid">
        {lightVariants.map((variant) => (
          <div className="gallery-cell" key={variant}>
            <Button variant={variant}>
              <FileOutput size={16} />
              {variant === "tab" ? t("settings") : t("convertFiles")}
            </Button>
            <Button variant={variant} active>
              {t("fileTools")}
            </Button>
            <Button variant={variant} disabled>
              {t("open")}
            </Button>
            <code>{variant}</code>
          </div>
        ))}
      </div>
      <div className="gallery-row">
        {sizes.map((size) => (
          <Button key={size} size={size} variant="secondary">
            <ScanLine size={15} />
            {size}
          </Button>
        ))}
        <Button variant="primary" size="xl" className="is-drop-candidate">
          {t("convertFiles")}
        </Button>
        <Button variant="primary" size="xl" className="is-drop-target">
          {t("convertFiles")}
        </Button>
        <Button variant="secondary" size="xl" className="is-drop-target">
          <Wrench size={18} />
          {t("fileTools")}
        </Button>
        <Button variant="secondary" size="xl" className="is-drop-unavailable">
          {t("ocr")}
        </Button>
      </div>
      <div className="gallery-row gallery-dark">
        {darkVariants.map((variant) => (
          <Button key={variant} variant={variant}>
            <Copy size={15} />
            {variant}
          </Button>
        ))}
        <Button variant="toolbar" active>
          <Undo2 size={15} />
          {t("undo")}
        </Button>
        <IconButton label={t("close")} variant="glass-dark">
          <X size={16} />
        </IconButton>
      </div>
      <div className="gallery-row">
        <IconButton label={t("pin")}>
          <Pin size={16} />
        </IconButton>
        <IconButton label={t("sendTo")} active>
          <Send size={16} />
        </IconButton>
        <IconButton label={t("forget")} size="xs">
          <Trash2 size={13} />
        </IconButton>
        <Button variant="secondary">
          <LoaderCircle size={16} className="spin" />
          {t("processing")}
        </Button>
        <Button variant="primary" block>
          {t("setupStart")}
        </Button>
      </div>
    </Section>
  );
}

export function SurfaceSection() {
  return (
    <Section>
      <SectionTitle icon={<FolderCog size={17} />}>Surface</SectionTitle>
      <div className="gallery-row">
        {surfaces.map((variant) => (
          <Surface key={variant} variant={variant} className="gallery-surface" data-variant={variant}>
            {variant}
          </Surface>
        ))}
        {(["sm", "md", "lg", "xl", "hero"] as const).map((radius) => (
          <Surface key={radius} variant="solid" radius={radius} className="gallery-surface">
            radius {radius}
          </Surface>
        ))}
      </div>
    </Section>
  );
}

export function BadgeSection() {
  const { t } = useI18n();
  return (
    <Section>
      <SectionTitle icon={<Info size={17} />}>Badge · Banner</SectionTitle>
      <div className="gallery-row">
        {(["neutral", "accent", "success", "danger", "warning", "info"] as const).map((tone) => (
          <Badge key={tone} tone={tone}>
            {tone}
          </Badge>
        ))}
        <Badge plain>{t("nothingYet")}</Badge>
      </div>
      <div className="gallery-stack">
        <Banner icon={<ArrowUpRight size={16} />} action={<Button size="xs">{t("updateOpenPanel")}</Button>}>
          {t("updateAvailableOnPanel", { version: "0.2.0" })}
        </Banner>
        <Banner tone="success" icon={<CheckCircle2 size={16} />}>
          {t("accessOk")}
        </Banner>
        <Banner tone="danger" icon={<AlertTriangle size={16} />}>
          {t("errWriteDenied")}
        </Banner>
        <Banner tone="neutral" compact icon={<Info size={16} />}>
          {t("setupFootnote")}
        </Banner>
        <Banner tone="danger" inline>
          {t("languageSaveFailed")}
        </Banner>
      </div>
    </Section>
  );
}

export function ChoiceSection() {
  const { t } = useI18n();
  const [switches, setSwitches] = useState({ a: true, b: false });
  const [mode, setMode] = useState("alongside");
  const [checked, setChecked] = useState(true);
  return (
    <Section>
      <SectionTitle icon={<Settings2 size={17} />}>SwitchRow · SegmentedControl · Checkbox</SectionTitle>
      <div className="gallery-columns">
        <div>
          <SwitchRow label={t("dragRings")} checked={switches.a} onChange={(a) => setSwitches({ ...switches, a })} />
          <SwitchRow label={t("keltoDrop")} divider checked={switches.b} onChange={(b) => setSwitches({ ...switches, b })} />
          <SwitchRow label={t("autostart")} divider disabled checked={false} onChange={() => {}} />
        </div>
        <div className="gallery-stack">
          <SegmentedControl
            ariaLabel={t("fileResults")}
            value={mode}
            options={[
              { value: "alongside", label: t("nextToOriginal") },
              { value: "custom", label: t("customFolder") },
            ]}
            onChange={setMode}
          />
          <div className="gallery-row">
            <Checkbox checked={checked} onChange={setChecked}>
              {t("shareSelectAll")}
            </Checkbox>
            <Checkbox checked={false} onChange={() => {}} disabled>
              {t("files")}
            </Checkbox>
            <CheckboxBox checked />
            <CheckboxBox checked={false} />
          </div>
        </div>
      </div>
    </Section>
  );
}

export function TextSection() {
  const { t } = useI18n();
  const [query, setQuery] = useState("tangerine");
  return (
    <Section>
      <SectionTitle>TextInput · TextArea · SearchField</SectionTitle>
      <div className="gallery-columns">
        <div className="gallery-stack">
          <TextInput placeholder={t("searchHistory")} />
          <TextInput className="ui-input--compact ui-input--mono" defaultValue="~/Pictures/Kelto" />
          <SearchField value={query} onChange={setQuery} placeholder={t("searchHistory")} clearLabel={t("clearHistory")} />
          <SearchField value="" onChange={() => {}} placeholder={t("searchHistory")} clearLabel={t("clearHistory")} />
        </div>
        <TextArea className="ui-textarea--mono" defaultValue={t("setupIntro")} />
      </div>
    </Section>
  );
}

export function ProgressSection() {
  const { t } = useI18n();
  return (
    <Section>
      <SectionTitle>ProgressBar</SectionTitle>
      <div className="gallery-stack">
        <ProgressBar value={35} size="xs" />
        <ProgressBar value={60} />
        <ProgressBar value={80} size="md" tone="success" />
        <ProgressBar value={45} size="lg" label={t("fileActionPageProgress", { done: 3, total: 7 })} />
        <ProgressBar indeterminate />
      </div>
    </Section>
  );
}

export function MoreSection() {
  const { t } = useI18n();
  return (
    <Section>
      <SectionTitle>EmptyState · Toast · Toolbar · Kbd · InlineCode</SectionTitle>
      <div className="gallery-columns">
        <EmptyState glyph={<ScanLine size={19} />} title={t("nothingYet")}>
          {t("recentEmpty")}
        </EmptyState>
        <div className="gallery-stack">
          <Toast>
            <Check size={15} />
            {t("outcomeSaved", { count: 2 })}
          </Toast>
          <Toast tone="error" size="sm">
            {t("errNoFiles")}
          </Toast>
        </div>
      </div>
      <div className="gallery-stack">
        <Toolbar>
          <Button size="sm" variant="ghost">
            {t("copy")}
          </Button>
          <Button size="sm" variant="ghost">
            {t("saveAs")}
          </Button>
          <Kbd>Alt+Shift+2</Kbd>
          <Kbd size="sm">⌘</Kbd>
          <InlineCode>~/Downloads/Kelto</InlineCode>
        </Toolbar>
        <Toolbar variant="bar">
          <strong>Kelto</strong>
          <Button size="sm">{t("settings")}</Button>
        </Toolbar>
        <Toolbar tone="dark">
          <Button variant="toolbar" size="sm" active>
            {t("rectangle")}
          </Button>
          <Button variant="toolbar" size="sm">
            {t("arrow")}
          </Button>
          <ToolbarDivider />
          <Button variant="toolbar-primary" size="sm">
            {t("saveCopy")}
          </Button>
          <Kbd tone="dark">ESC</Kbd>
        </Toolbar>
      </div>
    </Section>
  );
}
