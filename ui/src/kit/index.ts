// The controls every view draws with. They know no view, no bridge and no application state.
export { Button, IconButton, type ButtonProps, type ButtonSize, type ButtonVariant, type IconButtonProps } from "./Button";
export { Surface, Section, SectionTitle, type SurfaceProps, type SurfaceRadius, type SurfaceVariant } from "./Surface";
export { Badge, Banner, type BadgeProps, type BannerProps, type BannerTone, type StatusTone } from "./Badge";
export { SwitchRow, type SwitchRowProps } from "./SwitchRow";
export { SegmentedControl, type SegmentedControlProps, type SegmentedOption } from "./SegmentedControl";
export { TextInput, TextArea, SearchField, type SearchFieldProps } from "./TextInput";
export { ProgressBar, type ProgressBarProps } from "./ProgressBar";
export { EmptyState, Toast, type EmptyStateProps, type ToastProps } from "./EmptyState";
export { Toolbar, ToolbarDivider, type ToolbarProps } from "./Toolbar";
export { Checkbox, CheckboxBox, type CheckboxProps } from "./Checkbox";
export { Kbd, InlineCode } from "./Kbd";
export { MiddleEllipsis, type MiddleEllipsisProps } from "./MiddleEllipsis";
export { useFitLevel } from "./useFitLevel";
