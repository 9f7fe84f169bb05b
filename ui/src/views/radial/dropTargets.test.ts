import { describe, expect, it } from "vitest";
import {
  conversionTargets,
  hasConversionTarget,
  isConvertibleList,
  isImageList,
  kindFromExtension,
  normalizeFormat,
} from "./dropTargets";

describe("kinds and conversion targets of a path", () => {
  // path, kind, targets
  it.each([
    ["/a/photo.JPEG", "image", ["PNG", "WEBP", "HEIC", "TIFF", "BMP", "GIF", "PDF"]],
    ["/a/photo.png", "image", ["JPG", "WEBP", "HEIC", "TIFF", "BMP", "GIF", "PDF"]],
    ["/a/scan.tif", "image", ["PNG", "JPG", "WEBP", "HEIC", "BMP", "GIF", "PDF"]],
    ["/a/shot.heif", "image", ["PNG", "JPG", "WEBP", "TIFF", "BMP", "GIF", "PDF"]],
    ["/a/clip.mov", "video", ["MP4", "GIF", "M4A"]],
    ["/a/clip.webm", "video", ["MP4", "MOV", "GIF", "M4A"]],
    ["/a/song.m4a", "audio", ["WAV", "MP3"]],
    ["/a/song.flac", "audio", ["M4A", "WAV", "MP3"]],
    ["/a/book.pdf", "pdf", ["PNG", "JPG", "TIFF", "HEIC", "TXT", "MD", "DOCX", "RTF"]],
    ["/a/page.htm", "document", ["PDF", "DOCX", "MD", "TXT", "RTF"]],
    ["/a/notes.md", "document", ["PDF", "DOCX", "TXT", "HTML", "RTF"]],
    ["/a/old.doc", "document", []],
    ["/a/apple.pages", "document", []],
    ["/a/deck.pptx", "presentation", ["PDF", "MD"]],
    ["/a/deck.ppt", "presentation", []],
    ["/a/deck.key", "presentation", []],
    ["/a/table.csv", "spreadsheet", ["PDF", "MD"]],
    ["/a/table.numbers", "spreadsheet", []],
    ["/a/macros.xlsm", "spreadsheet", ["PDF", "MD"]],
    ["/a/addin.XLAM", "spreadsheet", ["PDF", "MD"]],
    ["/a/archive.zip", "other", []],
    ["/a/.png", "other", []],
    ["/a/README", "other", []],
    ["C:\\Users\\x\\Photo.Png", "image", ["JPG", "WEBP", "HEIC", "TIFF", "BMP", "GIF", "PDF"]],
  ])("%s is %s with targets %j", (path, kind, targets) => {
    const extension = path.split(/[\\/]/).pop()!.includes(".") ? path.slice(path.lastIndexOf(".") + 1) : "";
    expect(kindFromExtension(path)).toBe(kind);
    expect(conversionTargets(kind, extension)).toEqual(targets);
    expect(hasConversionTarget(path)).toBe(targets.length > 0);
  });

  it("gives no targets for an unknown kind", () => {
    expect(conversionTargets("text", "txt")).toEqual([]);
    expect(conversionTargets("constructor", "")).toEqual([]);
  });

  it.each([
    ["JPEG", "jpg"],
    ["tif", "tiff"],
    ["HEIF", "heic"],
    ["htm", "html"],
    ["Markdown", "md"],
    ["PNG", "png"],
    ["docx", "docx"],
  ])("normalizeFormat(%s) is %s", (format, normal) => {
    expect(normalizeFormat(format)).toBe(normal);
  });
});

describe("lists of paths", () => {
  // paths, convertible, images
  it.each([
    [[], false, false],
    [["/a/1.png", "/a/2.JPG"], true, true],
    [["/a/1.png", "/a/notes.txt"], true, false],
    [["/a/1.png", "/a/old.doc"], false, false],
    [["/a/.png"], false, false],
  ])("%j: convertible %s, images %s", (paths, convertible, images) => {
    expect(isConvertibleList(paths)).toBe(convertible);
    expect(isImageList(paths)).toBe(images);
  });
});
