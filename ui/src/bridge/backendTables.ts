// The back end's tables, as `kelto-cmd --page-tables` prints them (`make page-tables` writes
// this file again); a harness test fails when the two differ.

export const imageExtensions = ["png", "jpg", "jpeg", "webp", "tif", "tiff", "bmp", "gif", "heic", "heif", "avif"] as const;

/** The other categories, in the order a file takes the first that names its extension. */
export const categoryExtensions = {
  video: ["mp4", "mov", "m4v", "avi", "mkv", "webm"],
  audio: ["mp3", "wav", "m4a", "aif", "aiff", "caf", "flac", "ogg"],
  pdf: ["pdf"],
  document: ["doc", "docx", "rtf", "odt", "txt", "md", "htm", "html", "pages"],
  presentation: ["ppt", "pptx", "key"],
  spreadsheet: ["xls", "xlsx", "xlsm", "xlam", "xlsb", "ods", "csv", "tsv", "numbers"],
} as const;

export const viewNames = ["main", "radial", "capture", "recorder", "pin", "editor", "result-card", "share-notice"] as const;

export const errorKeys = ["errCaptureInterrupted", "errEditDataTooLarge", "errImageTooLarge", "errMergeKinds", "errNoFiles", "errNoMonitor", "errNoSelection", "errNotAFile", "errPdfTarget", "errSplitPdf", "errTextPdf", "errTextTooLarge", "errWinDesktopDC", "errWinScreenSize", "errWinSurfaceAlloc", "errWinSurfaceCopy", "errWriteDenied"] as const;

export const outcomeKeys = ["outcomeImagesToPdf", "outcomeMergedPdfs", "outcomeOpened", "outcomePdfPages", "outcomePdfText", "outcomeRevealed", "outcomeSaved"] as const;
