#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/progress.hpp"
#include "core/error.hpp"
#include "core/records.hpp"

namespace actions {

// The per-file loop: the action applied to each existing regular file of the request in turn, one
// output per file, "outcomeSaved". The first failure ends the whole request; an action that does
// not take a file's category fails with "Unsupported action: {action}".
core::Expected<core::FileActionOutcome> run_per_file_action(std::string_view action,
                                                            const std::vector<std::string>& paths,
                                                            const std::optional<std::string>& target,
                                                            const std::optional<std::filesystem::path>& output_dir,
                                                            const Progress& progress);

}  // namespace actions
