#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "files/gif_frames.hpp"
#include "runtime/tool_locator.hpp"

namespace files {

struct ConversionSetup {
  GifLimits gif_limits;
  runtime::ToolLocator* tools = &runtime::process_tool_locator();  // where ImageMagick is found
};

// Converts one image file to the requested format (any letter case; heic, avif and unknown names
// give PNG), named after the source with the new extension beside it or in `folder`, never
// replacing anything. The source is decoded by its extension with the library; what that cannot
// read goes through ImageMagick. A GIF target is an animation within the GIF limits. A conversion that
// fails leaves no output file behind. Returns the path written.
core::Expected<std::filesystem::path> convert_image(const std::filesystem::path& source, std::string_view target,
                                                    const std::optional<std::filesystem::path>& folder,
                                                    const ConversionSetup& setup = {});

}  // namespace files
