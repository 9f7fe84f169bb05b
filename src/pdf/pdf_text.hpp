#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace pdf {

// The most decoded content one page may make poppler read for its text: the page's content
// streams with the form XObjects and annotation appearances they draw, each counted once.
inline constexpr std::size_t kMaxPageContentBytes = 16 * 1024 * 1024;

// The text layer of every page in page order, each page's text followed by one "\n" unless it
// already ends with one. Errors: "Could not read {}: {}", "A page in this PDF is too large to
// extract safely. Convert it to Word to keep the page images.", "Could not extract PDF text: {}",
// "This PDF has no text layer. Use OCR instead for scanned PDFs.".
core::Expected<std::string> extract_pdf_text(const std::filesystem::path& pdf,
                                             std::size_t max_page_content_bytes = kMaxPageContentBytes);

// Writes the text of `pdf` to "{stem} (text).{extension}" (" 2", " 3", ... when taken) in
// `output_dir` or beside the PDF, and returns its path. Nothing is written unless the whole text
// was extracted.
core::Expected<std::filesystem::path> pdf_to_text_file(const std::filesystem::path& pdf, std::string_view extension,
                                                       const std::optional<std::filesystem::path>& output_dir);

}  // namespace pdf
