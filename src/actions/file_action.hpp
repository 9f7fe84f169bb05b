#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/progress.hpp"
#include "core/error.hpp"
#include "core/records.hpp"

namespace platform {
class Desktop;
}

namespace actions {

// The one entry point of every file action, from the ring's job thread and the headless mode.
// Runs the whole action on the calling thread. `output_dir` none: results go beside their sources.
core::Expected<core::FileActionOutcome> run_file_action(platform::Desktop& desktop, std::string_view action,
                                                        const std::vector<std::string>& paths,
                                                        const std::optional<std::string>& target,
                                                        const std::optional<std::filesystem::path>& output_dir,
                                                        const Progress& progress);

}  // namespace actions
