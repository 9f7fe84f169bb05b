import { Copy, Maximize2, Minimize2, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { DRAG_REGION_ATTRIBUTE, isDesktopShell, listen, writeClipboardImage } from "../../bridge/shell";
import type { PinnedImage } from "../../bridge/types";
import { useI18n } from "../../i18n/useI18n";
import { IconButton } from "../../kit";
import { decodeHexParam, errorText } from "../../page/pageUtils";
import "./pin.css";

const SAMPLE_PICTURE = "/demo-preview.svg";
const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };

function afterTwoFrames(then: () => void) {
  requestAnimationFrame(() => requestAnimationFrame(then));
}

/** A picture floating over the desktop without a frame; one window serves every pin. */
export function PinView() {
  const { t } = useI18n();
  const inShell = isDesktopShell();
  const [picture, setPicture] = useState<string | null>(inShell ? null : SAMPLE_PICTURE);
  const [error, setError] = useState<string | null>(null);
  const [zoomed, setZoomed] = useState(false);
  const path = useRef<string | null>(decodeHexParam(new URLSearchParams(location.search).get("path")));
  const latestId = useRef(0);
  const shownId = useRef(0);
  // The pin whose picture is being decoded: a second refresh meanwhile must not decode it again.
  const decodingId = useRef(0);
  const disposed = useRef(false);

  const accept = useCallback((pin: PinnedImage | null) => {
    if (disposed.current) return;
    if (!pin) {
      if (latestId.current === 0) setPicture(null);
      return;
    }
    // An older reply arriving late, or the picture already on screen.
    if (pin.id < latestId.current || pin.id === shownId.current || pin.id === decodingId.current) return;
    latestId.current = pin.id;
    decodingId.current = pin.id;
    path.current = pin.path;
    setZoomed(false);
    const probe = new Image();
    probe.onload = () => {
      if (disposed.current) return;
      shownId.current = pin.id;
      setPicture(pin.dataUrl);
      setError(null);
      afterTwoFrames(() => {
        if (!disposed.current) api.pinReady(pin.id).catch(() => undefined);
      });
    };
    probe.onerror = () => {
      if (disposed.current) return;
      shownId.current = pin.id;
      setError(t("pinLoadFailed"));
      api.pinReady(pin.id).catch(() => undefined);
    };
    probe.src = pin.dataUrl;
  }, [t]);

  const refresh = useCallback(() => {
    api.getPinnedImage().then(accept, (failure) => {
      if (disposed.current) return;
      setError(t(errorText(failure)));
      api.pinReady(null).catch(() => undefined);
    });
  }, [accept, t]);

  useEffect(() => {
    disposed.current = false;
    if (!inShell) return;
    let unlisten: (() => void) | undefined;
    void listen<PinnedImage>("pin://show", ({ payload }) => accept(payload)).then((release) => {
      if (disposed.current) {
        release();
        return;
      }
      unlisten = release;
      refresh();
    });
    const onVisible = () => {
      if (document.visibilityState === "visible") refresh();
    };
    window.addEventListener("focus", refresh);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      disposed.current = true;
      unlisten?.();
      window.removeEventListener("focus", refresh);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [inShell, accept, refresh]);

  const zoom = () => {
    api.zoomPin().then(
      (enlarged) => {
        if (!disposed.current) setZoomed(enlarged);
      },
      () => undefined,
    );
  };
  const copy = () => {
    if (path.current) writeClipboardImage(path.current).catch(() => undefined);
  };
  const close = () => {
    api.closePin().catch(() => undefined);
  };

  if (error) {
    return (
      <div className="pin-error" role="alert">
        {error}
      </div>
    );
  }

  return (
    <div className="pin-shell">
      <div className="pin-surface" {...dragRegion} onDoubleClick={close}>
        {picture ? (
          <img
            className="pin-picture"
            src={picture}
            alt=""
            draggable={false}
            {...dragRegion}
            onError={() => setError(t("pinLoadFailed"))}
          />
        ) : (
          <div className="pin-loading" />
        )}
      </div>
      <div className="pin-actions">
        <IconButton
          variant="glass-dark"
          size="xs"
          label={t(zoomed ? "restorePin" : "enlargePin")}
          active={zoomed}
          aria-pressed={zoomed}
          className="pin-zoom"
          onClick={zoom}
        >
          {zoomed ? <Minimize2 size={13} /> : <Maximize2 size={13} />}
        </IconButton>
        <IconButton variant="glass-dark" size="xs" label={t("copy")} className="pin-copy" onClick={copy}>
          <Copy size={13} />
        </IconButton>
        <IconButton variant="glass-dark" size="xs" label={t("close")} className="pin-close" onClick={close}>
          <X size={13} />
        </IconButton>
      </div>
    </div>
  );
}
