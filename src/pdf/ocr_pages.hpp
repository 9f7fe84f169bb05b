#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace pdf {

// The page folders of the OCR panel: "ocr-" and the local time "%Y%m%d-%H%M%S-%3f", directly in
// the captures folder, each holding the PNG pages of one PDF.

// Renders the pages of `pdf` as PNG into a new page folder and returns their paths as text
// (lossy UTF-8), in page order. The folder is created exclusively, so two renders never share
// one. Errors: the captures folder's texts, the system's text, the renderer's texts.
core::Expected<std::vector<std::string>> render_pdf_pages(const std::filesystem::path& pdf);

// Whether `folder` (canonical) is a page folder directly inside `captures` (canonical).
bool is_page_folder_of(const std::filesystem::path& folder, const std::filesystem::path& captures);

// Removes the page folders that hold the given page files, and nothing else: a folder counts only
// when its name, as given and as resolved, begins with "ocr-" and its resolved form lies directly
// inside the resolved captures folder; that resolved folder is what is removed. Other paths are
// passed over silently. Errors: the captures folder's texts, or the system's text when it cannot
// be resolved.
core::Expected<void> cleanup_pdf_pages(const std::vector<std::string>& paths);

}  // namespace pdf
