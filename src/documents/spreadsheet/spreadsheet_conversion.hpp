#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace documents::spreadsheet {

// Pandoc's conversion of one file to `target` into `folder`; the real one is convert_document.
using DocumentConverter = std::function<core::Expected<std::filesystem::path>(
    const std::filesystem::path& source, std::string_view target, const std::filesystem::path& folder)>;

// The PDF of a spreadsheet: its Markdown in a temporary folder "kelto-spreadsheet-{uuid}", turned
// into a PDF in `output_dir` (or the source's folder) by `convert` and named after the source
// ("{stem}.pdf", " 2", ...). The temporary folder is removed whatever the outcome.
core::Expected<std::filesystem::path> spreadsheet_to_pdf(const std::filesystem::path& source,
                                                         const std::optional<std::filesystem::path>& output_dir,
                                                         const DocumentConverter& convert);

// The "convert" file action of a spreadsheet: "md" writes the Markdown, "pdf" the PDF, anything
// else fails with "Spreadsheets convert to Markdown or PDF, not {}.".
core::Expected<std::filesystem::path> convert_spreadsheet(const std::filesystem::path& source, std::string_view target,
                                                          const std::optional<std::filesystem::path>& output_dir,
                                                          const DocumentConverter& convert);

}  // namespace documents::spreadsheet
