import type { ComponentPropsWithRef, ReactNode } from "react";
import { classNames } from "../page/classNames";

export type ButtonVariant =
  | "primary"
  | "secondary"
  | "ghost"
  | "card"
  | "plain"
  | "quiet"
  | "outline"
  | "danger"
  | "success"
  | "toolbar"
  | "toolbar-primary"
  | "toolbar-danger"
  | "inverse"
  | "glass-dark"
  | "tab";

export type ButtonSize = "xs" | "sm" | "md" | "lg" | "xl";

export interface ButtonProps extends ComponentPropsWithRef<"button"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  iconOnly?: boolean;
  active?: boolean;
  block?: boolean;
}

export function Button({
  variant = "secondary",
  size = "md",
  iconOnly = false,
  active = false,
  block = false,
  type = "button",
  className,
  ...rest
}: ButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      className={classNames(
        "ui-button",
        `ui-button--${variant}`,
        `ui-button--${size}`,
        iconOnly && "ui-button--icon",
        block && "ui-button--block",
        active && "is-active",
        className,
      )}
      data-active={active ? "true" : undefined}
    />
  );
}

export interface IconButtonProps extends Omit<ButtonProps, "iconOnly" | "children"> {
  /** The accessible name, also the tooltip unless `title` is given. */
  label: string;
  children: ReactNode;
}

export function IconButton({ label, title, variant = "ghost", size = "sm", children, ...rest }: IconButtonProps) {
  return (
    <Button {...rest} iconOnly variant={variant} size={size} aria-label={label} title={title ?? label}>
      {children}
    </Button>
  );
}
