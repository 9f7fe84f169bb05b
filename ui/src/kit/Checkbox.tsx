import { Check } from "lucide-react";
import type { ComponentPropsWithRef } from "react";
import { classNames } from "../page/classNames";

export function CheckboxBox({ checked }: { checked: boolean }) {
  return (
    <span aria-hidden="true" className="ui-checkbox__box" data-checked={checked ? "true" : undefined}>
      {checked && <Check size={11} strokeWidth={3} />}
    </span>
  );
}

export interface CheckboxProps extends Omit<ComponentPropsWithRef<"label">, "onChange"> {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}

export function Checkbox({ checked, onChange, disabled = false, className, children, ...rest }: CheckboxProps) {
  return (
    <label {...rest} className={classNames("ui-checkbox", className)}>
      <input type="checkbox" checked={checked} disabled={disabled} onChange={() => onChange(!checked)} />
      <CheckboxBox checked={checked} />
      {children}
    </label>
  );
}
