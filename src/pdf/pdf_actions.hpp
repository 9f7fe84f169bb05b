#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"
#include "pdf/images_to_pdf.hpp"

namespace pdf {

// The set actions of the file actions that end in this library: each takes the request's paths
// in the user's order and the output folder (none: beside each source), checks the action's
// condition, and returns the outcome or the first failure. Paths are not tested for existence.

// The extension tests of the set actions (the text after the last dot, ASCII case ignored).
bool is_pdf_path(const std::filesystem::path& path);
bool is_image_path(const std::filesystem::path& path);

// The PDFs among `paths`, in order.
std::vector<std::filesystem::path> pdfs_among(const std::vector<std::string>& paths);

// "text": "{stem} (text).txt" for each PDF among the paths, in order; "outcomePdfText".
// Error "errTextPdf" when there is no PDF.
core::Expected<core::FileActionOutcome> text_action(const std::vector<std::string>& paths,
                                                    const std::optional<std::filesystem::path>& output_dir);

// "merge": two or more PDFs to one PDF ("outcomeMergedPdfs"), else two or more images to one PDF
// ("outcomeImagesToPdf"). Error "errMergeKinds" for anything else.
core::Expected<core::FileActionOutcome> merge_action(const std::vector<std::string>& paths,
                                                     const std::optional<std::filesystem::path>& output_dir,
                                                     const PngConverter& convert_to_png);

// The PDF half of "merge": none unless the paths are two or more PDFs, and then their merge.
std::optional<core::Expected<core::FileActionOutcome>> merge_pdfs_action(
    const std::vector<std::string>& paths, const std::optional<std::filesystem::path>& output_dir);

// "split": every page of each PDF among the paths, PDF after PDF; "outcomePdfPages".
// Error "errSplitPdf" when there is no PDF.
core::Expected<core::FileActionOutcome> split_action(const std::vector<std::string>& paths,
                                                     const std::optional<std::filesystem::path>& output_dir);

}  // namespace pdf
