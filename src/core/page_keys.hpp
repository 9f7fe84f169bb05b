/*
 * Gives C++ names to the string keys that stand for failures and outcomes, and gathers them in two
 * arrays so that code can walk over a whole group. Failure keys start with "err" and outcome keys
 * with "outcome". The constants are inline, so the sources that include them share one definition.
 * They are plain pointers: compare them as text, since == between two of them compares addresses.
 */
#pragma once

#include <array>
#include <string_view>

namespace core::keys {

// The failures and outcomes the back end names by a key of the page's string tables rather than
// by a sentence: the page looks each up in both languages.
inline constexpr const char* capture_interrupted = "errCaptureInterrupted";
inline constexpr const char* edit_data_too_large = "errEditDataTooLarge";
inline constexpr const char* image_too_large = "errImageTooLarge";
inline constexpr const char* merge_kinds = "errMergeKinds";
inline constexpr const char* no_files = "errNoFiles";
inline constexpr const char* no_monitor = "errNoMonitor";
inline constexpr const char* no_selection = "errNoSelection";
inline constexpr const char* not_a_file = "errNotAFile";
inline constexpr const char* pdf_target = "errPdfTarget";
inline constexpr const char* split_pdf = "errSplitPdf";
inline constexpr const char* text_pdf = "errTextPdf";
inline constexpr const char* text_too_large = "errTextTooLarge";
inline constexpr const char* desktop_dc = "errWinDesktopDC";
inline constexpr const char* screen_size = "errWinScreenSize";
inline constexpr const char* surface_alloc = "errWinSurfaceAlloc";
inline constexpr const char* surface_copy = "errWinSurfaceCopy";
inline constexpr const char* write_denied = "errWriteDenied";

// Listed by hand: a key added above but not here still compiles, yet a loop over the array misses
// it. The element type and the length are deduced from the list.
inline constexpr std::array errors{
    capture_interrupted, edit_data_too_large, image_too_large, merge_kinds,  no_files,    no_monitor,
    no_selection,        not_a_file,          pdf_target,      split_pdf,    text_pdf,    text_too_large,
    desktop_dc,          screen_size,         surface_alloc,   surface_copy, write_denied};

inline constexpr const char* images_to_pdf = "outcomeImagesToPdf";
inline constexpr const char* merged_pdfs = "outcomeMergedPdfs";
inline constexpr const char* opened = "outcomeOpened";
inline constexpr const char* pdf_pages = "outcomePdfPages";
inline constexpr const char* pdf_text = "outcomePdfText";
inline constexpr const char* revealed = "outcomeRevealed";
inline constexpr const char* saved = "outcomeSaved";

// Kept by hand in the same way as errors.
inline constexpr std::array outcomes{images_to_pdf, merged_pdfs, opened, pdf_pages, pdf_text, revealed, saved};

}  // namespace core::keys
