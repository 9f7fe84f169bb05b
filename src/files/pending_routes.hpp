#pragma once

// The operations the file actions reach in areas that this build does not have yet. Each answers
// with one sentence naming what is missing; the areas that provide them replace the entry here
// with a call into their own code.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "files/progress.hpp"

namespace files::pending {

using Path = std::filesystem::path;
using Folder = std::optional<std::filesystem::path>;

core::Expected<std::vector<Path>> render_pdf_to_images(const Path& pdf, std::string_view target,
                                                      const Path& page_folder);

core::Expected<Path> pdf_rotate(const Path& pdf, const Folder& folder);
core::Expected<Path> pdf_compress(const Path& pdf, const Folder& folder);
core::Expected<Path> pdf_strip_metadata(const Path& pdf, const Folder& folder);


core::Expected<Path> convert_document(const Path& source, std::string_view target, const Folder& folder,
                                      const Progress& progress);
core::Expected<Path> spreadsheet_to_markdown(const Path& source, const Path& folder);
core::Expected<Path> presentation_to_markdown(const Path& source, const Path& folder);

}  // namespace files::pending
