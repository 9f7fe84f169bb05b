#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"
#include "files/progress.hpp"

namespace platform {
class Desktop;
}

namespace files {

// The one entry point of every file action, from the ring's job thread and the headless mode.
// Runs the whole action on the calling thread. `output_dir` none: results go beside their sources.
core::Expected<core::FileActionOutcome> run_file_action(platform::Desktop& desktop, std::string_view action,
                                                        const std::vector<std::string>& paths,
                                                        const std::optional<std::string>& target,
                                                        const std::optional<std::filesystem::path>& output_dir,
                                                        const Progress& progress);

// The PNG fallback of images to PDF for what the decoders cannot read (HEIC, AVIF): ImageMagick.
core::Expected<void> magick_to_png(const std::filesystem::path& source, const std::filesystem::path& png);

}  // namespace files
