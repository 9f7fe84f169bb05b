import { useId, type ReactNode } from "react";
import { classNames } from "../page/classNames";

export interface SwitchRowProps {
  label: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  divider?: boolean;
  disabled?: boolean;
  className?: string;
}

export function SwitchRow({ label, checked, onChange, divider = false, disabled = false, className }: SwitchRowProps) {
  const labelId = useId();
  return (
    <div className={classNames("ui-switch-row", divider && "ui-switch-row--divider", className)}>
      <span className="ui-switch-row__label" id={labelId}>
        {label}
      </span>
      <button
        type="button"
        role="switch"
        className="ui-switch"
        aria-checked={checked}
        aria-labelledby={labelId}
        disabled={disabled}
        onClick={() => onChange(!checked)}
      />
    </div>
  );
}
