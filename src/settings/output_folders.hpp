#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "settings/app_settings.hpp"

namespace settings {

// The kinds of output folder: "files", "screenshot" and "recording", carried as text.

// One row of the write check.
struct OutputAccess {
  std::string kind;
  std::string path;
  bool ok = false;

  static constexpr auto fields() {
    return std::tuple{core::field("kind", &OutputAccess::kind), core::field("path", &OutputAccess::path),
                      core::field("ok", &OutputAccess::ok)};
  }
};

// The user's Videos ("recording"), Pictures ("screenshot") or Downloads (any other kind) folder,
// else the home folder, joined with "Kelto". Creates nothing; fails with "unknown path".
core::Expected<std::filesystem::path> default_output_dir(std::string_view kind);

// The configured folder (unchanged) or the default of the kind, created with its parents.
core::Expected<std::filesystem::path> resolve_output_dir(std::string_view kind,
                                                         const std::optional<std::string>& configured);

// The folder of a kind as the settings choose it, created: the files folder only in mode
// "custom", the default files folder otherwise. Any other kind is "Unknown output type: {kind}".
core::Expected<std::filesystem::path> effective_output_dir(std::string_view kind, const AppSettings& settings);

// None for no text or a blank one (back to the default); otherwise the text unchanged, after
// creating the folder.
core::Expected<std::optional<std::string>> validate_output_path(const std::optional<std::string>& text);

// The setter of one folder; "files" also switches the mode: "custom" with a folder, "alongside"
// without.
core::Expected<void> store_output_dir(std::string_view kind, std::optional<std::string> folder);

// The write check of the three folders in effect, in the order screenshot, recording, files.
core::Expected<std::vector<OutputAccess>> output_access_report();

// Writes and removes a probe file in each folder; never fails.
std::vector<OutputAccess> probe_output_dirs(const std::vector<std::pair<std::string, std::filesystem::path>>& dirs);

}  // namespace settings
