import type { ComponentPropsWithoutRef, ReactNode } from "react";
import { classNames } from "../page/classNames";

export function Kbd({ tone = "light", size = "md", children }: { tone?: "light" | "dark"; size?: "sm" | "md"; children?: ReactNode }) {
  return <kbd className={classNames("ui-kbd", `ui-kbd--${tone}`, `ui-kbd--${size}`)}>{children}</kbd>;
}

export function InlineCode({ className, ...rest }: ComponentPropsWithoutRef<"code">) {
  return <code {...rest} className={classNames("ui-code", className)} />;
}
