#pragma once

// The document conversions that the file actions reach and this build does not have yet
// (spreadsheets). Each answers with one sentence naming what is missing; the area that provides
// one replaces its entry here with a call into its own code.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/progress.hpp"
#include "core/error.hpp"

namespace actions::pending {

using Path = std::filesystem::path;
using Folder = std::optional<std::filesystem::path>;

core::Expected<Path> spreadsheet_to_markdown(const Path& source, const Path& folder);

}  // namespace actions::pending
