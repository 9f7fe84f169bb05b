// Every size of a mark follows the width W of the canvas it is drawn on, which always has the
// image's own pixel size; the on-screen canvas is only scaled for display.
// Math.round rounds halves up, as these rules want, for the positive values they see.

export function strokeWidth(W: number): number {
  return Math.max(3, Math.round(W / 420));
}

export function arrowHeadLength(W: number): number {
  return Math.max(12, 5 * strokeWidth(W));
}

export function numberRadius(W: number): number {
  return Math.max(16, Math.round(W / 55));
}

export function numberLabelSize(W: number): number {
  return Math.round(1.05 * numberRadius(W));
}

export function stampRadius(W: number): number {
  return Math.max(18, Math.round(W / 22));
}

export function textSize(W: number): number {
  return Math.max(18, Math.round(W / 32));
}

export function textOutlineWidth(W: number): number {
  return Math.max(3, textSize(W) / 8);
}
