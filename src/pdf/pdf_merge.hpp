#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "core/error.hpp"

namespace pdf {

// Joins two or more PDFs, pages in the given order, into "{first stem} (merged).pdf" (" 2", " 3",
// ... when taken) in `output_dir` or beside the first PDF; the header says version 1.5. Inherited
// page attributes (MediaBox, CropBox, Resources, Rotate) are set on every page first, so each
// page looks as it did in its source. The catalog keeps the first source's entries but its
// outline; page content, fonts and images are copied as they are. Errors: "Could not read {}: {}",
// "No PDF pages found.", the folder text of output naming, "Could not save merged PDF: {}".
core::Expected<std::filesystem::path> merge_pdfs(const std::vector<std::filesystem::path>& pdfs,
                                                 const std::optional<std::filesystem::path>& output_dir);

}  // namespace pdf
