#pragma once

#include <array>
#include <string_view>

namespace core::keys {

// The failures and outcomes the back end names by a key of the page's string tables rather than
// by a sentence: the page looks each up in both languages.
inline constexpr std::string_view capture_interrupted = "errCaptureInterrupted";
inline constexpr std::string_view edit_data_too_large = "errEditDataTooLarge";
inline constexpr std::string_view image_too_large = "errImageTooLarge";
inline constexpr std::string_view merge_kinds = "errMergeKinds";
inline constexpr std::string_view no_files = "errNoFiles";
inline constexpr std::string_view no_monitor = "errNoMonitor";
inline constexpr std::string_view no_selection = "errNoSelection";
inline constexpr std::string_view not_a_file = "errNotAFile";
inline constexpr std::string_view pdf_target = "errPdfTarget";
inline constexpr std::string_view split_pdf = "errSplitPdf";
inline constexpr std::string_view text_pdf = "errTextPdf";
inline constexpr std::string_view text_too_large = "errTextTooLarge";
inline constexpr std::string_view desktop_dc = "errWinDesktopDC";
inline constexpr std::string_view screen_size = "errWinScreenSize";
inline constexpr std::string_view surface_alloc = "errWinSurfaceAlloc";
inline constexpr std::string_view surface_copy = "errWinSurfaceCopy";
inline constexpr std::string_view write_denied = "errWriteDenied";

inline constexpr std::array errors{
    capture_interrupted, edit_data_too_large, image_too_large, merge_kinds,  no_files,    no_monitor,
    no_selection,        not_a_file,          pdf_target,      split_pdf,    text_pdf,    text_too_large,
    desktop_dc,          screen_size,         surface_alloc,   surface_copy, write_denied};

inline constexpr std::string_view images_to_pdf = "outcomeImagesToPdf";
inline constexpr std::string_view merged_pdfs = "outcomeMergedPdfs";
inline constexpr std::string_view opened = "outcomeOpened";
inline constexpr std::string_view pdf_pages = "outcomePdfPages";
inline constexpr std::string_view pdf_text = "outcomePdfText";
inline constexpr std::string_view revealed = "outcomeRevealed";
inline constexpr std::string_view saved = "outcomeSaved";

inline constexpr std::array outcomes{images_to_pdf, merged_pdfs, opened, pdf_pages, pdf_text, revealed, saved};

}  // namespace core::keys
