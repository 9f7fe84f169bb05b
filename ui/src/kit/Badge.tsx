import type { ComponentPropsWithoutRef, ReactNode } from "react";
import { classNames } from "../page/classNames";

export type StatusTone = "neutral" | "accent" | "success" | "danger" | "warning" | "info";

export interface BadgeProps extends ComponentPropsWithoutRef<"span"> {
  tone?: StatusTone;
  plain?: boolean;
}

export function Badge({ tone = "neutral", plain = false, className, ...rest }: BadgeProps) {
  return (
    <span {...rest} className={classNames("ui-badge", `ui-badge--${tone}`, plain && "ui-badge--plain", className)} />
  );
}

export type BannerTone = "accent" | "success" | "danger" | "neutral";

export interface BannerProps extends Omit<ComponentPropsWithoutRef<"div">, "children"> {
  tone?: BannerTone;
  icon?: ReactNode;
  action?: ReactNode;
  compact?: boolean;
  inline?: boolean;
  children?: ReactNode;
}

export function Banner({ tone = "accent", icon, action, compact = false, inline = false, children, className, ...rest }: BannerProps) {
  return (
    <div
      {...rest}
      className={classNames(
        "ui-banner",
        `ui-banner--${tone}`,
        compact && "ui-banner--compact",
        inline && "ui-banner--inline",
        className,
      )}
    >
      {icon}
      <span className="ui-banner__copy">{children}</span>
      {action != null && <span className="ui-banner__action">{action}</span>}
    </div>
  );
}
