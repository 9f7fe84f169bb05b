import type { ComponentPropsWithRef } from "react";
import { classNames } from "../page/classNames";

export interface ToolbarProps extends ComponentPropsWithRef<"div"> {
  tone?: "light" | "dark";
  variant?: "floating" | "bar";
}

export function Toolbar({ tone = "light", variant = "floating", className, ...rest }: ToolbarProps) {
  return (
    <div
      {...rest}
      className={classNames("ui-toolbar", `ui-toolbar--${variant}`, tone === "dark" && "ui-toolbar--dark", className)}
    />
  );
}

export function ToolbarDivider({ className }: { className?: string }) {
  return <span aria-hidden="true" className={classNames("ui-toolbar__divider", className)} />;
}
