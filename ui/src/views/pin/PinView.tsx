import { Copy, Maximize2, Minimize2, X } from "lucide-react";
import { useEffect, useState } from "react";
import { DRAG_REGION_ATTRIBUTE } from "../../bridge/shell";
import { useI18n } from "../../i18n/useI18n";
import { IconButton } from "../../kit";
import { useObservable } from "../../page/useObservable";
import { pagePinDeps } from "./pinDeps";
import { createPinStore } from "./pinStore";
import "./pin.css";

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };

/** A picture floating over the desktop without a frame; one window serves every pin. */
export function PinView() {
  const { t } = useI18n();
  const [store] = useState(() => createPinStore(pagePinDeps()));
  const { picture, error, zoomed } = useObservable(store);
  useEffect(() => store.start(), [store]);

  if (error) {
    return (
      <div className="pin-error" role="alert">
        {error}
      </div>
    );
  }

  return (
    <div className="pin-shell">
      <div className="pin-surface" {...dragRegion} onDoubleClick={store.close}>
        {picture ? (
          <img className="pin-picture" src={picture} alt="" draggable={false} {...dragRegion} onError={store.pictureFailed} />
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
          onClick={store.zoom}
        >
          {zoomed ? <Minimize2 size={13} /> : <Maximize2 size={13} />}
        </IconButton>
        <IconButton variant="glass-dark" size="xs" label={t("copy")} className="pin-copy" onClick={store.copy}>
          <Copy size={13} />
        </IconButton>
        <IconButton variant="glass-dark" size="xs" label={t("close")} className="pin-close" onClick={store.close}>
          <X size={13} />
        </IconButton>
      </div>
    </div>
  );
}
