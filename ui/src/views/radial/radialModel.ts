// The ring's wedges (ids per kind and mode, labels, pictures, the user's order) and its geometry.
// Constant tables and pure functions only; the view draws and runs what these describe.
import {
  Camera,
  Contrast,
  Crop,
  EyeOff,
  File,
  FileAudio,
  FileImage,
  FileOutput,
  FileSpreadsheet,
  FileText,
  FileType,
  FileVideoCamera,
  FlipHorizontal2,
  FolderOpen,
  ImagePlus,
  Merge,
  Minimize2,
  Music,
  PenLine,
  Presentation,
  RotateCw,
  Scaling,
  ScanText,
  Scissors,
  Send,
  SlidersHorizontal,
  SquareArrowOutUpRight,
  Tags,
  Video,
  Volume1,
  VolumeX,
  type LucideIcon,
} from "lucide-react";
import type { FileInfo, FileKind, RadialMode, WedgeOrders } from "../../bridge/types";
import { conversionTargets, fileKinds } from "./dropTargets";

export type { RadialMode };

export interface Wedge {
  id: string;
  label: string;
  /** Absent on format wedges, which show their label alone. */
  icon?: LucideIcon;
  /** The target's display name, on format wedges only. */
  format?: string;
}

export type Lookup = (key: string) => string;

export const SEND_WEDGE_ID = "send";

/** The picture of a page with nothing on it, for ids without one of their own. */
export const plainPageIcon: LucideIcon = File;

export const wedgeIcons: Record<string, LucideIcon> = {
  compress: Minimize2,
  metadata: Tags,
  edit: SlidersHorizontal,
  annotate: PenLine,
  addBackground: ImagePlus,
  crop: Crop,
  redact: EyeOff,
  ocr: ScanText,
  cutout: Scissors,
  convert: FileOutput,
  rotate: RotateCw,
  flip: FlipHorizontal2,
  grayscale: Contrast,
  resizeHalf: Scaling,
  hd720: Video,
  mute: VolumeX,
  extractAudio: Music,
  frame: Camera,
  mono: Volume1,
  pdfOcr: ScanText,
  text: FileText,
  split: Scissors,
  plain: FileText,
  open: SquareArrowOutUpRight,
  reveal: FolderOpen,
  merge: Merge,
  send: Send,
};

const labelKeys: Record<string, string> = {
  grayscale: "blackWhite",
  resizeHalf: "halfSize",
  pdfOcr: "ocr",
  text: "extractText",
  metadata: "stripMetadata",
  send: "sendShort",
};

export function wedgeLabelKey(id: string): string {
  return Object.prototype.hasOwnProperty.call(labelKeys, id) ? labelKeys[id] : id;
}

const kindIcons: Record<FileKind, LucideIcon> = {
  image: FileImage,
  video: FileVideoCamera,
  audio: FileAudio,
  pdf: FileType,
  document: FileText,
  presentation: Presentation,
  spreadsheet: FileSpreadsheet,
  other: File,
};

export function kindIcon(kind: string): LucideIcon {
  return Object.prototype.hasOwnProperty.call(kindIcons, kind) ? kindIcons[kind as FileKind] : plainPageIcon;
}

const officeActions = (hasTargets: boolean) => (hasTargets ? ["convert", "edit", "open", "reveal"] : ["edit", "open", "reveal"]);

function actionIds(kind: string, hasTargets: boolean): string[] {
  switch (kind) {
    case "image":
      return ["compress", "metadata", "edit", "annotate", "addBackground", "crop", "redact", "ocr", "convert"];
    case "video":
    case "audio":
      return ["convert", "compress", "edit", "reveal"];
    case "pdf":
      return ["convert", "compress", "pdfOcr", "text", "split", "rotate", "metadata", "reveal"];
    case "document":
    case "presentation":
    case "spreadsheet":
      return officeActions(hasTargets);
    default:
      return ["open", "reveal"];
  }
}

function toolIds(kind: string): string[] {
  switch (kind) {
    case "image":
      return ["rotate", "flip", "grayscale", "resizeHalf", "compress", "metadata", "crop", "cutout"];
    case "video":
      return ["compress", "hd720", "mute", "extractAudio", "frame", "reveal"];
    case "audio":
      return ["compress", "mono", "reveal"];
    case "pdf":
      return ["compress", "metadata", "rotate", "split", "text", "reveal"];
    case "document":
    case "presentation":
    case "spreadsheet":
      return ["plain", "reveal"];
    default:
      return ["open", "reveal"];
  }
}

export function wedgeIds(mode: RadialMode, kind: string, targets: readonly string[], several: boolean): string[] {
  if (mode === "formats") return targets.map((target) => target.toLowerCase());
  const ids = mode === "tools" ? toolIds(kind) : actionIds(kind, targets.length > 0);
  if (several && (kind === "image" || kind === "pdf")) ids.push("merge");
  return ids;
}

export function wedgeOrderKey(kind: string, mode: string): string {
  return `${kind}/${mode}`;
}

export function savedWedgeOrder(orders: WedgeOrders | null | undefined, kind: string, mode: string): string[] | null {
  if (!orders || typeof orders !== "object") return null;
  const key = wedgeOrderKey(kind, mode);
  if (!Object.prototype.hasOwnProperty.call(orders, key)) return null;
  const saved: unknown = orders[key];
  return Array.isArray(saved) && saved.length > 0 ? (saved as string[]) : null;
}

/** The saved ids that the defaults know, in the saved order, then the defaults it leaves out. */
export function applyWedgeOrder(defaults: readonly string[], saved: readonly string[] | null | undefined): string[] {
  if (!saved || saved.length === 0) return [...defaults];
  const ordered = saved.filter((id) => defaults.includes(id));
  return [...ordered, ...defaults.filter((id) => !saved.includes(id))];
}

export function makeWedge(id: string, targets: readonly string[], t: Lookup): Wedge {
  const target = targets.find((name) => name.toLowerCase() === id);
  if (target !== undefined) return { id, label: target, format: target };
  return {
    id,
    label: t(wedgeLabelKey(id)),
    icon: Object.prototype.hasOwnProperty.call(wedgeIcons, id) ? wedgeIcons[id] : plainPageIcon,
  };
}

/** The ring's wedges for these files in this mode: the first file decides for all of them. */
export function ringWedges(mode: RadialMode, fileInfo: readonly FileInfo[], orders: WedgeOrders, t: Lookup): Wedge[] {
  const first = fileInfo[0];
  const kind = first?.kind ?? "other";
  const targets = conversionTargets(kind, first?.extension ?? "");
  const ids = applyWedgeOrder(wedgeIds(mode, kind, targets, fileInfo.length > 1), savedWedgeOrder(orders, kind, mode));
  const wedges = ids.map((id) => makeWedge(id, targets, t));
  // Send always closes the tools ring; no saved order moves it.
  if (mode === "tools") wedges.push({ id: SEND_WEDGE_ID, label: t(wedgeLabelKey(SEND_WEDGE_ID)), icon: Send });
  return wedges;
}

/** Every id offered by some kind in actions or tools mode that has no picture of its own. */
export function wedgesWithoutIcon(icons: Record<string, unknown> = wedgeIcons): string[] {
  const ids = new Set<string>();
  for (const kind of fileKinds) {
    for (const id of wedgeIds("actions", kind, ["PNG", "PDF"], true)) ids.add(id);
    for (const id of wedgeIds("tools", kind, [], true)) ids.add(id);
  }
  ids.delete(SEND_WEDGE_ID);
  return [...ids].filter((id) => !Object.prototype.hasOwnProperty.call(icons, id));
}

{
  const missing = wedgesWithoutIcon();
  if (missing.length > 0) console.warn("radial wedges without an icon:", ...missing);
}

// ---- geometry ------------------------------------------------------------------------------

export const ring = {
  size: 760,
  centre: 380,
  outerRadius: 310,
  innerRadius: 128,
  labelRadius: 217,
  hitInner: 92,
  hitOuter: 344,
  haloRadius: 324,
  frameRadius: 318,
  centreDisc: 244,
} as const;

export interface Point {
  x: number;
  y: number;
}

/** Angles in degrees from the positive x axis, growing clockwise as screen y grows downward. */
export function polarPoint(radius: number, angle: number): Point {
  const radians = (angle * Math.PI) / 180;
  return { x: ring.centre + radius * Math.cos(radians), y: ring.centre + radius * Math.sin(radians) };
}

export function wedgeAngle(n: number): number {
  return 360 / n;
}

export function wedgeGap(n: number): number {
  return Math.min(2.4, 0.06 * wedgeAngle(n));
}

/** The start and end angle of wedge i of n; wedge 0 is centred straight up. */
export function wedgeSpan(i: number, n: number): [number, number] {
  const w = wedgeAngle(n);
  const g = wedgeGap(n);
  return [-90 - w / 2 + i * w + g / 2, -90 + w / 2 + i * w - g / 2];
}

export function labelPoint(i: number, n: number): Point {
  return polarPoint(ring.labelRadius, -90 + i * wedgeAngle(n));
}

const coordinate = (value: number) => String(Number(value.toFixed(3)));

export function wedgePath(i: number, n: number): string {
  const [a0, a1] = wedgeSpan(i, n);
  const large = a1 - a0 > 180 ? 1 : 0;
  const outerStart = polarPoint(ring.outerRadius, a0);
  const outerEnd = polarPoint(ring.outerRadius, a1);
  const innerEnd = polarPoint(ring.innerRadius, a1);
  const innerStart = polarPoint(ring.innerRadius, a0);
  const [R, r] = [ring.outerRadius, ring.innerRadius];
  return [
    `M ${coordinate(outerStart.x)} ${coordinate(outerStart.y)}`,
    `A ${R} ${R} 0 ${large} 1 ${coordinate(outerEnd.x)} ${coordinate(outerEnd.y)}`,
    `L ${coordinate(innerEnd.x)} ${coordinate(innerEnd.y)}`,
    `A ${r} ${r} 0 ${large} 0 ${coordinate(innerStart.x)} ${coordinate(innerStart.y)}`,
    "Z",
  ].join(" ");
}

/**
 * The wedge under a point of the stage, or null. The gaps and the margins inside and outside the
 * band count as parts of the neighbouring wedges; the middle and the corners belong to none.
 */
export function wedgeAt(x: number, y: number, n: number): number | null {
  const count = Math.max(1, Math.floor(n));
  const d = Math.hypot(x - ring.centre, y - ring.centre);
  if (!(d >= ring.hitInner && d <= ring.hitOuter)) return null;
  const w = wedgeAngle(count);
  const a = (Math.atan2(y - ring.centre, x - ring.centre) * 180) / Math.PI;
  const index = Math.floor(((a - (-90 - w / 2) + 720) % 360) / w);
  return Math.min(index, count - 1);
}

/** Resolves once the current state has been painted: two frames, then a task. */
export function nextPaint(): Promise<void> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)));
  });
}
