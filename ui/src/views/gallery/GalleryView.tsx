import { useI18n } from "../../i18n/useI18n";
import { SegmentedControl } from "../../kit";
import { AnnotatorStage } from "./AnnotatorStage";
import {
  BadgeSection,
  ButtonSection,
  ChoiceSection,
  MoreSection,
  ProgressSection,
  SurfaceSection,
  TextSection,
} from "./GallerySections";
import { OcrStage } from "./OcrStage";
import "./gallery.css";

/** The kit gallery, or with "part=annotator" the annotator on its own, with "part=ocr" the OCR engine. */
export default function GalleryView() {
  const part = new URLSearchParams(location.search).get("part");
  if (part === "annotator") return <AnnotatorStage />;
  if (part === "ocr") return <OcrStage />;
  return <KitGallery />;
}

/** Every kit component in its variants, for development and for a reviewer's screenshot. */
function KitGallery() {
  const { lang, setLang, t } = useI18n();

  return (
    <div className="gallery">
      <header className="gallery-head">
        <h1>Kelto kit</h1>
        <SegmentedControl
          className="gallery-language"
          ariaLabel={t("language")}
          value={lang}
          options={[
            { value: "en", label: "English" },
            { value: "zh", label: "简体中文" },
          ]}
          onChange={setLang}
        />
      </header>

      <ButtonSection />
      <SurfaceSection />
      <BadgeSection />
      <ChoiceSection />
      <TextSection />
      <ProgressSection />
      <MoreSection />
    </div>
  );
}
