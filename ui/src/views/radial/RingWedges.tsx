import { Button } from "../../kit";
import { classNames } from "../../page/classNames";
import { labelPoint, ring, wedgePath, type Wedge } from "./radialModel";

export interface RingWedgesProps {
  wedges: readonly Wedge[];
  active: number | null;
  formats: boolean;
  label: string;
  onEnter: (index: number) => void;
  onLeave: (index: number) => void;
  onChoose: (index: number) => void;
}

const { size, centre } = ring;

/** The drawing of the ring and the labels over its wedges. */
export function RingWedges({ wedges, active, formats, label, onEnter, onLeave, onChoose }: RingWedgesProps) {
  const n = wedges.length;
  const handlers = (index: number) => ({
    onPointerEnter: () => onEnter(index),
    onPointerLeave: () => onLeave(index),
    onClick: () => onChoose(index),
  });
  return (
    <>
      <svg className="radial-svg" width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-label={label}>
        <defs>
          {/* Bounding-box units on purpose: the frame reads as one warm tint. */}
          <linearGradient id="radialFrame" x1="80" y1="40" x2="680" y2="720">
            <stop offset="0" stopColor="#fff7ef" stopOpacity="0.72" />
            <stop offset="0.52" stopColor="#ffe7d7" stopOpacity="0.64" />
            <stop offset="1" stopColor="#fbd9d8" stopOpacity="0.58" />
          </linearGradient>
          <linearGradient id="radialHot" x1="230" y1="140" x2="540" y2="620">
            <stop offset="0" stopColor="#fffaf5" />
            <stop offset="1" stopColor="#ffe4d2" />
          </linearGradient>
          <filter id="radialShadow" x="-30%" y="-30%" width="160%" height="160%">
            <feDropShadow dx="0" dy="10" stdDeviation="16" floodColor="#7d3b24" floodOpacity="0.18" />
          </filter>
        </defs>
        <circle className="radial-halo" cx={centre} cy={centre} r={ring.haloRadius} fill="rgba(255,255,255,0.16)" />
        <circle
          className="radial-frame"
          cx={centre}
          cy={centre}
          r={ring.frameRadius}
          fill="url(#radialFrame)"
          filter="url(#radialShadow)"
        />
        {wedges.map((wedge, index) => {
          const hot = index === active;
          return (
            <g key={`${wedge.id}-${index}`} className={classNames("radial-wedge", hot && "is-active")} data-wedge={wedge.id}>
              <path
                d={wedgePath(index, n)}
                fill={hot ? "url(#radialHot)" : "rgba(255,245,237,0.4)"}
                stroke={hot ? "rgba(255,255,255,0.8)" : "rgba(190,112,78,0.12)"}
                strokeWidth={hot ? 2 : 1}
                {...handlers(index)}
              />
            </g>
          );
        })}
      </svg>
      {wedges.map((wedge, index) => {
        const point = labelPoint(index, n);
        const Icon = formats ? undefined : wedge.icon;
        return (
          <Button
            key={`${wedge.id}-${index}`}
            variant="plain"
            className={classNames("radial-label", formats && "is-format", index === active && "is-active")}
            style={{ left: point.x, top: point.y }}
            data-wedge={wedge.id}
            {...handlers(index)}
          >
            {Icon ? <Icon size={wedge.id === "convert" ? 23 : 22} strokeWidth={1.8} aria-hidden /> : null}
            <span className="radial-label-text">{wedge.label}</span>
          </Button>
        );
      })}
    </>
  );
}
