#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "core/error.hpp"

namespace pdf {

// Writes every page of `pdf` as a PDF of its own, "Page 001.pdf", "Page 002.pdf", ..., into a new
// folder "{stem} pages" (" 2", " 3", ... when taken) in `output_dir` or beside the PDF, and
// returns the pages in order. Each file holds only what its page needs: inherited attributes
// are set on the page, resources that its content never names are left out when pages shared
// them, and form fields of the page keep working. When a page cannot be saved, the folder and
// every page written into it are removed. Errors: "Could not read {}: {}", the system's text when
// the folder cannot be made, "Could not save page {}: {}".
core::Expected<std::vector<std::filesystem::path>> split_pdf(const std::filesystem::path& pdf,
                                                             const std::optional<std::filesystem::path>& output_dir);

}  // namespace pdf
