// File kinds, the extensions that make them, and the formats a file can be converted to. The
// extensions are the back end's own table; the ring and the home window's drop targets use these.
import { categoryExtensions, imageExtensions as backendImageExtensions } from "../../bridge/backendTables";
import type { FileKind } from "../../bridge/types";
import { extensionOf } from "../../page/pageUtils";

export const fileKinds: readonly FileKind[] = [
  "image",
  "video",
  "audio",
  "pdf",
  "document",
  "presentation",
  "spreadsheet",
  "other",
];

export const imageExtensions: readonly string[] = backendImageExtensions;

const kindExtensions: Record<Exclude<FileKind, "other">, readonly string[]> = {
  image: imageExtensions,
  ...categoryExtensions,
};

/** Within these kinds only some extensions can be converted at all. */
export const convertibleExtensions: Partial<Record<FileKind, readonly string[]>> = {
  document: ["docx", "rtf", "odt", "txt", "md", "html", "htm"],
  presentation: ["pptx"],
  spreadsheet: ["xlsx", "xlsm", "xlam", "xls", "xlsb", "ods", "csv", "tsv"],
};

// Display names, in the order of the wedges of the formats ring.
const kindTargets: Record<FileKind, readonly string[]> = {
  image: ["PNG", "JPG", "WEBP", "HEIC", "TIFF", "BMP", "GIF", "PDF"],
  video: ["MP4", "MOV", "GIF", "M4A"],
  audio: ["M4A", "WAV", "MP3"],
  pdf: ["PNG", "JPG", "TIFF", "HEIC", "TXT", "MD", "DOCX", "RTF"],
  document: ["PDF", "DOCX", "MD", "TXT", "HTML", "RTF"],
  presentation: ["PDF", "MD"],
  spreadsheet: ["PDF", "MD"],
  other: [],
};

const formatAliases: Record<string, string> = {
  jpeg: "jpg",
  tif: "tiff",
  heif: "heic",
  htm: "html",
  markdown: "md",
};

const own = <T>(table: Partial<Record<string, T>>, key: string): T | undefined =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

export function kindFromExtension(path: string): FileKind {
  const extension = extensionOf(path);
  for (const [kind, extensions] of Object.entries(kindExtensions)) {
    if (extensions.includes(extension)) return kind as FileKind;
  }
  return "other";
}

export function normalizeFormat(format: string): string {
  const lower = format.toLowerCase();
  return own(formatAliases, lower) ?? lower;
}

/** The formats a file of this kind and extension converts to, its own format left out. */
export function conversionTargets(kind: string, extension: string): string[] {
  const targets = own(kindTargets, kind) ?? [];
  const limited = own(convertibleExtensions, kind);
  if (limited && !limited.includes(extension.toLowerCase())) return [];
  const source = normalizeFormat(extension);
  return targets.filter((target) => normalizeFormat(target) !== source);
}

export function hasConversionTarget(path: string): boolean {
  return conversionTargets(kindFromExtension(path), extensionOf(path)).length > 0;
}

/** Every path can be converted, and there is at least one. */
export function isConvertibleList(paths: readonly string[]): boolean {
  return paths.length > 0 && paths.every(hasConversionTarget);
}

export function isImageList(paths: readonly string[]): boolean {
  return paths.length > 0 && paths.every((path) => imageExtensions.includes(extensionOf(path)));
}
