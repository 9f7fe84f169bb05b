/** The truthy arguments joined by one blank. */
export function classNames(...values: unknown[]): string {
  return values.filter(Boolean).join(" ");
}
