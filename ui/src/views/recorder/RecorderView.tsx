import { Circle, LoaderCircle, Square } from "lucide-react";
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { api } from "../../bridge/api";
import { DRAG_REGION_ATTRIBUTE, isDesktopShell, listen } from "../../bridge/shell";
import { translate } from "../../i18n/language";
import { useI18n } from "../../i18n/useI18n";
import { Button, useFitLevel } from "../../kit";
import { windowTimers } from "../../page/observable";
import { createRecorderStore } from "./recorderStore";
import { elapsedText } from "./recorderTime";
import "./recorder.css";

// What the bar gives up when its texts do not fit beside the stop button (long captions, a
// recording past one hour): the button's icon, then its caption (kept as its name and tooltip).
const fitLevels = ["full", "caption", "icon"] as const;

const textsFit = (bar: HTMLElement) =>
  [...bar.querySelectorAll<HTMLElement>(".recorder-time, .recorder-label, .recorder-stop-caption")].every(
    (text) => text.scrollWidth <= text.clientWidth,
  );

/** The floating bar of a running screen recording, with its one stop button. */
export function RecorderView() {
  const { t, lang } = useI18n();
  const bar = useRef<HTMLDivElement>(null);
  const [store] = useState(() =>
    createRecorderStore({
      inShell: isDesktopShell(),
      api,
      listen,
      timers: windowTimers,
      clock: () => Date.now(),
      t: translate,
    }),
  );
  useEffect(() => store.start(), [store]);
  const { session, now, stopping, error } = useSyncExternalStore(store.subscribe, store.get);

  const elapsed = elapsedText(session, now);
  useFitLevel(bar, fitLevels, [lang, elapsed.length, error === null, stopping], textsFit);
  return (
    <div className="recorder-hud" ref={bar}>
      <span className="recorder-pulse">
        <Circle size={12} fill="currentColor" />
      </span>
      <div className="recorder-copy" {...{ [DRAG_REGION_ATTRIBUTE]: "" }}>
        <span className="recorder-time">{elapsed}</span>
        {error ? (
          <span className="recorder-error" role="alert" title={error}>
            {error}
          </span>
        ) : (
          <span className="recorder-label">{t("record")}</span>
        )}
      </div>
      <Button
        variant="danger"
        size="sm"
        className="recorder-stop"
        disabled={stopping}
        title={t(stopping ? "processing" : "stopRecording")}
        onClick={store.stop}
      >
        {stopping ? <LoaderCircle size={15} className="recorder-spin" /> : <Square size={14} fill="currentColor" />}
        <span className="recorder-stop-caption">{t(stopping ? "processing" : "stopRecording")}</span>
      </Button>
    </div>
  );
}
