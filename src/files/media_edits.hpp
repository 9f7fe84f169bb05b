#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "runtime/tool_locator.hpp"

namespace files {

// One run of ffmpeg on one audio or video file: "mute" (video), "mono" (audio), "frame" (video),
// "resize720" (video) or "compress" (audio, else video). The caller has checked that the file's
// category fits the action. Result: the one file written, beside the source or in `folder`.
// ffmpeg is found by `tools`.
core::Expected<std::filesystem::path> media_edit(std::string_view action, const std::filesystem::path& source,
                                                 const std::optional<std::filesystem::path>& folder,
                                                 runtime::ToolLocator& tools = runtime::process_tool_locator());

}  // namespace files
