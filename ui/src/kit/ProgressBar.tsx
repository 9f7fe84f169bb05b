import type { ReactNode } from "react";
import { classNames } from "../page/classNames";

export interface ProgressBarProps {
  /** Percent; shown clamped to 0..100 and reported as given. */
  value?: number;
  indeterminate?: boolean;
  tone?: "accent" | "success";
  size?: "xs" | "sm" | "md" | "lg";
  label?: ReactNode;
  className?: string;
}

export function ProgressBar({ value = 0, indeterminate = false, tone = "accent", size = "sm", label, className }: ProgressBarProps) {
  const percent = Number.isFinite(value) ? value : 0;
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={indeterminate ? undefined : Math.round(percent)}
      className={classNames(
        "ui-progress",
        `ui-progress--${size}`,
        `ui-progress--${tone}`,
        indeterminate && "ui-progress--indeterminate",
        className,
      )}
    >
      <span
        className="ui-progress__fill"
        style={indeterminate ? undefined : { width: `${Math.min(100, Math.max(0, percent))}%` }}
      />
      {label != null && <span className="ui-progress__label">{label}</span>}
    </div>
  );
}
