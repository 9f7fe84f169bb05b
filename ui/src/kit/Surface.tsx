import type { ComponentPropsWithoutRef, ElementType, ReactNode } from "react";
import { classNames } from "../page/classNames";

export type SurfaceVariant = "glass" | "solid" | "muted" | "danger" | "inset" | "dark" | "plain";
export type SurfaceRadius = "sm" | "md" | "lg" | "xl" | "hero";

export type SurfaceProps = {
  variant?: SurfaceVariant;
  radius?: SurfaceRadius;
  as?: ElementType;
  className?: string;
  children?: ReactNode;
} & Omit<ComponentPropsWithoutRef<"div">, "className" | "children">;

export function Surface({ variant = "glass", radius = "lg", as: Root = "div", className, ...rest }: SurfaceProps) {
  return (
    <Root
      {...rest}
      className={classNames("ui-surface", `ui-surface--${variant}`, `ui-surface--radius-${radius}`, className)}
    />
  );
}

export function Section({ className, ...rest }: ComponentPropsWithoutRef<"section">) {
  return <section {...rest} className={classNames("ui-section", className)} />;
}

export interface SectionTitleProps extends Omit<ComponentPropsWithoutRef<"div">, "children"> {
  icon?: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
}

export function SectionTitle({ icon, actions, children, className, ...rest }: SectionTitleProps) {
  return (
    <div {...rest} className={classNames("ui-section-title", className)}>
      {icon}
      <span className="ui-section-title__copy">{children}</span>
      {actions != null && <span className="ui-section-title__actions">{actions}</span>}
    </div>
  );
}
