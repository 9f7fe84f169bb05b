#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.hpp"
#include "runtime/tool_locator.hpp"

namespace files {

// Converts `source` to `destination` with ImageMagick (magick, or Debian's convert-im6.q16 or
// convert), the format named explicitly by the destination's extension. The program gets absolute
// paths and writes a temporary file of a plain name beside the destination, which then replaces
// the destination: ImageMagick reads patterns such as "%d" in output names.
// Errors: "HEIC/AVIF export on Linux requires ImageMagick (magick or convert)." when it is missing,
// the system text when it cannot start, "Could not write {EXTENSION} with ImageMagick." otherwise.
core::Expected<void> convert_with_magick(const std::filesystem::path& source, const std::filesystem::path& destination,
                                         std::string_view extension,
                                         runtime::ToolLocator& tools = runtime::process_tool_locator());

// The PNG fallback for what the library cannot decode (HEIC, AVIF): ImageMagick.
core::Expected<void> magick_to_png(const std::filesystem::path& source, const std::filesystem::path& png);

}  // namespace files
