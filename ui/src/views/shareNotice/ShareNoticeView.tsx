import { Check, Inbox, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { closeCurrentWindow, DRAG_REGION_ATTRIBUTE } from "../../bridge/shell";
import { useI18n } from "../../i18n/useI18n";
import { Badge, Button, ProgressBar, Surface } from "../../kit";
import { classNames } from "../../page/classNames";
import { formatBytes } from "../../page/pageUtils";
import { countTone, parseShareOffer, secondsLeft } from "./shareOffer";
import "./shareNotice.css";

const TICK_MS = 250;
const CLOSE_AFTER_EXPIRY_MS = 900;
const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };

function closeWindow() {
  closeCurrentWindow().catch(() => undefined);
}

/** Asks whether to take a file another copy of Kelto offers; one window per offer. */
export function ShareNoticeView() {
  const { t } = useI18n();
  const [offer] = useState(() => parseShareOffer(new URLSearchParams(location.search).get("offer")));
  const timeout = offer?.timeoutSeconds ?? 0;
  const [left, setLeft] = useState(timeout);
  const [expired, setExpired] = useState(false);
  const answered = useRef(false);

  useEffect(() => {
    // An invalid offer closes at once, which makes the service decline it.
    if (!offer) {
      closeWindow();
      return;
    }
    const started = performance.now();
    let closeTimer: number | undefined;
    const countdown = window.setInterval(() => {
      const now = secondsLeft(offer.timeoutSeconds, performance.now() - started);
      setLeft(now);
      if (now === 0) {
        window.clearInterval(countdown);
        setExpired(true);
        closeTimer = window.setTimeout(closeWindow, CLOSE_AFTER_EXPIRY_MS);
      }
    }, TICK_MS);
    return () => {
      window.clearInterval(countdown);
      window.clearTimeout(closeTimer);
    };
  }, [offer]);

  if (!offer) return <Surface variant="solid" radius="lg" className="share-notice is-empty" />;

  const answer = (accepted: boolean) => {
    if (answered.current) return;
    answered.current = true;
    api
      .shareAnswer(offer.transferId, accepted)
      .catch(() => undefined)
      .finally(closeWindow);
  };

  return (
    <Surface variant="solid" radius="lg" className="share-notice" {...dragRegion}>
      <div className="share-notice-head" {...dragRegion}>
        <span className="share-notice-glyph">
          <Inbox size={16} />
        </span>
        <span className="share-notice-kicker" {...dragRegion}>
          {t("shareNoticeKicker", { peer: offer.peerName })}
        </span>
        <Badge tone={countTone(left, timeout)} className={classNames("share-notice-count")}>
          {expired ? t("shareNoticeExpired") : `${left}s`}
        </Badge>
      </div>
      <div className="share-notice-file" title={offer.fileName}>
        <strong className="share-notice-name" {...dragRegion}>
          {offer.fileName}
        </strong>
        <span className="share-notice-size">
          {formatBytes(offer.size)}
          {offer.batchTotal !== undefined && offer.batchIndex !== undefined && (
            <span className="share-notice-batch">
              {" · "}
              {t("shareNoticeBatch", { index: offer.batchIndex + 1, total: offer.batchTotal })}
            </span>
          )}
        </span>
      </div>
      <div className="share-notice-actions">
        <Button variant="secondary" size="md" className="share-notice-decline" onClick={() => answer(false)}>
          <X size={14} />
          {t("shareNoticeDecline")}
        </Button>
        <Button variant="primary" size="md" className="share-notice-accept" onClick={() => answer(true)}>
          <Check size={14} />
          {t("shareNoticeAccept")}
        </Button>
      </div>
      <ProgressBar size="xs" className="share-notice-bar" value={timeout > 0 ? (left / timeout) * 100 : 0} />
    </Surface>
  );
}
