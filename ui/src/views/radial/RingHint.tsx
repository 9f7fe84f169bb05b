import type { Wedge } from "./radialModel";

export interface RingHintProps {
  activeWedge: Wedge | undefined;
  formats: boolean;
  hint: string | null;
  t: (key: string) => string;
}

/** The pill below the ring: the wedge under the pointer, else the hint, else what to do. */
export function RingHint({ activeWedge, formats, hint, t }: RingHintProps) {
  return (
    <div className="radial-hint" role="status" aria-live="polite">
      {activeWedge ? (
        formats ? (
          <>
            {t("chooseFormat")} <strong className="radial-hint-wedge">{activeWedge.label}</strong>
          </>
        ) : (
          <>
            {activeWedge.label}
            <span className="radial-hint-dot"> · </span>
            {t("releaseCancel")}
          </>
        )
      ) : (
        (hint ?? t(formats ? "chooseFormat" : "chooseAction"))
      )}
    </div>
  );
}
