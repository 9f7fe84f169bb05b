import { Circle, LoaderCircle, Square } from "lucide-react";
import { useEffect, useState } from "react";
import { api } from "../../bridge/api";
import { DRAG_REGION_ATTRIBUTE, isDesktopShell, listen } from "../../bridge/shell";
import type { RecordingSession } from "../../bridge/types";
import { useI18n } from "../../i18n/useI18n";
import { Button } from "../../kit";
import { errorText } from "../../page/pageUtils";
import { elapsedText } from "./recorderTime";
import "./recorder.css";

const TICK_MS = 500;

/** The floating bar of a running screen recording, with its one stop button. */
export function RecorderView() {
  const { t } = useI18n();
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
    <div className="recorder-hud">
      <span className="recorder-pulse">
        <Circle size={12} fill="currentColor" />
      </span>
      <div className="recorder-copy" {...{ [DRAG_REGION_ATTRIBUTE]: "" }}>
        <span className="recorder-time">{elapsedText(session, now)}</span>
        {error ? (
          <span className="recorder-error" role="alert" title={error}>
            {error}
          </span>
        ) : (
          <span className="recorder-label">{t("record")}</span>
        )}
      </div>
      <Button variant="danger" size="sm" className="recorder-stop" disabled={stopping} onClick={stop}>
        {stopping ? <LoaderCircle size={15} className="recorder-spin" /> : <Square size={14} fill="currentColor" />}
        {t(stopping ? "processing" : "stopRecording")}
      </Button>
    </div>
  );
}
