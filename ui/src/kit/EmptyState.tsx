import type { ComponentPropsWithoutRef, ReactNode } from "react";
import { classNames } from "../page/classNames";

export interface EmptyStateProps extends Omit<ComponentPropsWithoutRef<"div">, "title"> {
  glyph?: ReactNode;
  title?: ReactNode;
}

export function EmptyState({ glyph, title, children, className, ...rest }: EmptyStateProps) {
  return (
    <div {...rest} className={classNames("ui-empty", className)}>
      {glyph != null && <span className="ui-empty__glyph">{glyph}</span>}
      {title != null && <strong className="ui-empty__title">{title}</strong>}
      {children != null && <p className="ui-empty__copy">{children}</p>}
    </div>
  );
}

export interface ToastProps extends ComponentPropsWithoutRef<"div"> {
  tone?: "neutral" | "error";
  size?: "sm" | "md";
}

export function Toast({ tone = "neutral", size = "md", className, ...rest }: ToastProps) {
  return <div {...rest} className={classNames("ui-toast", `ui-toast--${tone}`, `ui-toast--${size}`, className)} />;
}
