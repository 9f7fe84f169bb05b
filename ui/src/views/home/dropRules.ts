// Where a drag over the home window lands and whether it may: pure functions of points, button
// rectangles and path texts. The view measures the buttons and keeps the drag state.
import { extensionOf } from "../../page/pageUtils";
import { conversionTargets, imageExtensions, kindFromExtension } from "../radial/dropTargets";

/** The three big buttons' targets; "formats" and "tools" are also the ring modes they open. */
export type DropTarget = "formats" | "tools" | "ocr";

/** The order in which overlapping hit boxes are tried: the earlier one wins. */
export const dropTargetOrder: readonly DropTarget[] = ["formats", "tools", "ocr"];

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// The buttons sit close together under a large drop area; a small margin around each keeps a
// drop that just misses an edge from doing nothing.
const WIDEN_X = 10;
const WIDEN_Y = 12;

/** A native drag position (physical pixels) in CSS pixels; Mac web views report CSS pixels already. */
export function toLogicalPoint(position: Point, devicePixelRatio: number | undefined, mac: boolean): Point {
  if (mac) return { x: position.x, y: position.y };
  const ratio = devicePixelRatio && Number.isFinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return { x: position.x / ratio, y: position.y / ratio };
}

/** The first target, in `dropTargetOrder`, whose widened box holds the point (edges included). */
export function dropTargetAt(point: Point, boxes: Partial<Record<DropTarget, Box | null>>): DropTarget | null {
  for (const target of dropTargetOrder) {
    const box = boxes[target];
    if (!box) continue;
    if (
      point.x >= box.left - WIDEN_X &&
      point.x <= box.right + WIDEN_X &&
      point.y >= box.top - WIDEN_Y &&
      point.y <= box.bottom + WIDEN_Y
    ) {
      return target;
    }
  }
  return null;
}

export function isImagePath(path: string): boolean {
  return imageExtensions.includes(extensionOf(path));
}

function hasConversionTarget(path: string): boolean {
  return conversionTargets(kindFromExtension(path), extensionOf(path)).length > 0;
}

/** Judged by the path texts alone; while the dragged paths are unknown every target accepts. */
export function targetAccepts(target: DropTarget, paths: readonly string[] | null | undefined): boolean {
  if (!paths || paths.length === 0) return true;
  switch (target) {
    case "tools":
      return true;
    case "ocr":
      return paths.every(isImagePath);
    case "formats":
      return paths.every(hasConversionTarget);
  }
}

export function dropEffectFor(target: DropTarget | null, paths: readonly string[] | null | undefined): "copy" | "none" {
  return target !== null && targetAccepts(target, paths) ? "copy" : "none";
}

/**
 * Where a recent item's drag ended, or null when it ended outside the window. Some web views
 * report (0, 0) for every drag end; the last point seen during the drag stands in for it then.
 */
export function dragEndPoint(end: Point, last: Point | null, viewport: { width: number; height: number }): Point | null {
  if (end.x < 0 || end.y < 0 || end.x > viewport.width || end.y > viewport.height) return null;
  if (end.x === 0 && end.y === 0) return last ?? { x: 0, y: 0 };
  return end;
}
