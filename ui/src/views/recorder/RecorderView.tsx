import { Circle, LoaderCircle, Square } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { DRAG_REGION_ATTRIBUTE, isDesktopShell, listen } from "../../bridge/shell";
import type { RecordingSession } from "../../bridge/types";
import { useI18n } from "../../i18n/useI18n";
import { Button, useFitLevel } from "../../kit";
import { errorText } from "../../page/pageUtils";
import { elapsedText } from "./recorderTime";
import "./recorder.css";

const TICK_MS = 500;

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
  const [session, setSession] = useState<RecordingSession | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [stopping, setStopping] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    let unlisten: (() => void) | undefined;
    if (isDesktopShell()) {
      api.recordingStatus().then(
        (found) => {
          if (alive) setSession(found);
        },
        () => undefined,
      );
      void listen<RecordingSession>("recording://started", ({ payload }) => {
        setSession(payload);
        setNow(Date.now());
        setStopping(false);
        setError(null);
      }).then((release) => {
        if (alive) unlisten = release;
        else release();
      });
    }
    const clock = window.setInterval(() => setNow(Date.now()), TICK_MS);
    return () => {
      alive = false;
      unlisten?.();
      window.clearInterval(clock);
    };
  }, []);

  const elapsed = elapsedText(session, now);
  useFitLevel(bar, fitLevels, [lang, elapsed.length, error === null, stopping], textsFit);

  const stop = () => {
    if (stopping) return;
    setStopping(true);
    setError(null);
    api
      .stopRecording()
      .catch((failure) => setError(t(errorText(failure))))
      .finally(() => setStopping(false));
  };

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
        onClick={stop}
      >
        {stopping ? <LoaderCircle size={15} className="recorder-spin" /> : <Square size={14} fill="currentColor" />}
        <span className="recorder-stop-caption">{t(stopping ? "processing" : "stopRecording")}</span>
      </Button>
    </div>
  );
}
