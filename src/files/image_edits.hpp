#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace files {

using Folder = std::optional<std::filesystem::path>;

// The whole-image edits by their action names: "flip", "rotate", "grayscale", "resizeHalf" and
// "stripMetadata". Each writes a new file named after the source with the edit's suffix; only
// the pixels are carried over.
bool is_image_edit(std::string_view action);
core::Expected<std::filesystem::path> edit_image(std::string_view action, const std::filesystem::path& source,
                                                 const Folder& folder);

// JPEG at quality 68, or PNG when the image has transparency: " (compressed)".
core::Expected<std::filesystem::path> compress_image(const std::filesystem::path& source, const Folder& folder);

// The middle 84 % of the image as PNG: " (cropped)".
core::Expected<std::filesystem::path> crop_image(const std::filesystem::path& source, const Folder& folder);

}  // namespace files
