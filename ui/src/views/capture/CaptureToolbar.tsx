import { Check, Gauge, Mic, MicOff, Square, X } from "lucide-react";
import { useLayoutEffect, useRef } from "react";
import type { RecordingCapabilities } from "../../bridge/types";
import { Button, IconButton, Toolbar } from "../../kit";

interface CaptureToolbarProps {
  recording: boolean;
  capabilities: RecordingCapabilities;
  audioOn: boolean;
  frameRate: number;
  place: { left: number; top: number };
  t: (key: string) => string;
  onMeasured: (width: number) => void;
  onToggleAudio: () => void;
  onStepFrameRate: () => void;
  onConfirm: () => void;
  onCancel: () => void;
}

const stopPress = (event: { stopPropagation: () => void }) => event.stopPropagation();

/** The buttons under the selection; a press or click on them never reaches the stage. */
export function CaptureToolbar(props: CaptureToolbarProps) {
  const { recording, capabilities, audioOn, frameRate, place, t, onMeasured } = props;
  const bar = useRef<HTMLDivElement>(null);
  // Measured after every render, as its texts and buttons change its width.
  useLayoutEffect(() => {
    const width = bar.current?.getBoundingClientRect().width;
    if (width) onMeasured(width);
  });

  return (
    <Toolbar
      ref={bar}
      tone="dark"
      className="capture-toolbar"
      style={{ left: place.left, top: place.top }}
      onPointerDown={stopPress}
      onClick={stopPress}
    >
      {recording ? (
        <>
          {capabilities.audio && (
            <IconButton
              variant="toolbar"
              size="md"
              label={t("audio")}
              active={audioOn}
              aria-pressed={audioOn}
              onClick={props.onToggleAudio}
            >
              {audioOn ? <Mic size={17} /> : <MicOff size={17} />}
            </IconButton>
          )}
          {capabilities.fps && (
            <Button
              variant="toolbar"
              size="md"
              className="capture-fps"
              title={t("frameRate")}
              onClick={props.onStepFrameRate}
            >
              <Gauge size={15} />
              {frameRate}
            </Button>
          )}
          <Button variant="toolbar-danger" size="md" className="capture-confirm" onClick={props.onConfirm}>
            <Square size={14} fill="currentColor" />
            {t("startRecording")}
          </Button>
        </>
      ) : (
        <Button variant="toolbar-primary" size="md" className="capture-confirm" onClick={props.onConfirm}>
          <Check size={18} strokeWidth={2.4} />
          {t("confirm")}
        </Button>
      )}
      <IconButton variant="toolbar" size="md" label={t("cancel")} className="capture-cancel" onClick={props.onCancel}>
        <X size={17} />
      </IconButton>
    </Toolbar>
  );
}
