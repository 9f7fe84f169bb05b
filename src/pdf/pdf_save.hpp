#pragma once

#include <filesystem>
#include <optional>
#include <qpdf/QPDF.hh>
#include <string_view>

#include "core/error.hpp"

namespace pdf {

// Writes the document as it stands in memory to "{stem}{suffix}.pdf" beside `source` or in
// `output_dir`: streams keep their bytes and filters, and qpdf writes only the objects reachable
// from the trailer, numbered from 1. Errors: output naming's texts, "Could not save {what} PDF: {}".
core::Expected<std::filesystem::path> save_as_new(QPDF& document, const std::filesystem::path& source,
                                                  const std::optional<std::filesystem::path>& output_dir,
                                                  std::string_view suffix, std::string_view what);

}  // namespace pdf
