import { Search, X } from "lucide-react";
import type { ComponentPropsWithRef } from "react";
import { classNames } from "../page/classNames";
import { IconButton } from "./Button";

export function TextInput({ className, ...rest }: ComponentPropsWithRef<"input">) {
  return <input {...rest} className={classNames("ui-input", className)} />;
}

export function TextArea({ className, ...rest }: ComponentPropsWithRef<"textarea">) {
  return <textarea {...rest} className={classNames("ui-textarea", className)} />;
}

export interface SearchFieldProps {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  clearLabel: string;
  className?: string;
}

export function SearchField({ value, onChange, placeholder, clearLabel, className }: SearchFieldProps) {
  return (
    <label className={classNames("ui-search", className)}>
      <Search size={15} aria-hidden="true" />
      <input
        className="ui-search__input"
        value={value}
        placeholder={placeholder}
        onChange={(event) => onChange(event.target.value)}
      />
      {value !== "" && (
        <IconButton label={clearLabel} variant="ghost" size="xs" onClick={() => onChange("")}>
          <X size={13} />
        </IconButton>
      )}
    </label>
  );
}
