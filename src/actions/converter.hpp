#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "actions/progress.hpp"
#include "core/error.hpp"

namespace actions {

// One file to convert. `folder` none: the result goes beside its source.
struct ConvertRequest {
  const std::filesystem::path& source;
  const std::optional<std::string>& target;
  const std::optional<std::filesystem::path>& folder;
  const Progress& progress;
};

// What every converter of a file category answers: the one file it wrote.
using Converter = core::Expected<std::filesystem::path> (*)(const ConvertRequest& request);

// The converter of video and audio, through ffmpeg; with the lean file actions.
core::Expected<std::filesystem::path> convert_media(const ConvertRequest& request);

// The converter of a category ("image", "video", "audio", "pdf", "document", "presentation",
// "spreadsheet", "other"); every category has one.
Converter converter_for(std::string_view category);

}  // namespace actions
