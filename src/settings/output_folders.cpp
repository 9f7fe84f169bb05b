/*
 * Decides where output of a given kind goes and makes sure that folder exists. A configured text
 * wins over the default named after the kind, and resolving it creates the folder. New choices go
 * through validate_output_path first and then store_output_dir, which saves them under the
 * settings lock. The write check resolves the three folders in effect and tries a real file in
 * each, reporting an unwritable folder as a row rather than an error.
 */
#include "settings/output_folders.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/log.hpp"
#include "core/utf8_text.hpp"
#include "core/uuid.hpp"
#include "settings/settings_file.hpp"

namespace settings {
namespace {

// Creates `folder` with its parents; the errno of the failure, if any. A text with a NUL byte
// cannot name a folder: cut short it would name another one.
std::optional<int> create_folder(const std::string& folder) {
  if (folder.find('\0') != std::string::npos || folder.empty()) return EINVAL;
  std::error_code error;
  // The return value is false for a folder that already exists, which is no failure, so only
  // `error` decides.
  std::filesystem::create_directories(folder, error);
  if (error) return error.value();
  return std::nullopt;
}

}  // namespace

core::Expected<std::filesystem::path> default_output_dir(std::string_view kind) {
  core::UserDir dir = kind == "recording"    ? core::UserDir::videos
                      : kind == "screenshot" ? core::UserDir::pictures
                                             : core::UserDir::downloads;
  // The user dirs fall back to the home folder's usual names; without a home there is no folder.
  auto folder = core::user_dir(dir);
  if (!folder) return core::fail("unknown path");
  return *folder / "Kelto";
}

core::Expected<std::filesystem::path> resolve_output_dir(std::string_view kind,
                                                         const std::optional<std::string>& configured) {
  // The default is looked up even when a folder is configured, so its failure ends the call in
  // both cases. For "recording", none gives the default under Videos, while "/data/clips" is used
  // as it stands, without "Kelto" added.
  auto fallback = default_output_dir(kind);
  if (!fallback) return fallback;
  std::string folder = configured ? *configured : fallback->string();
  if (auto error = create_folder(folder)) {
    return core::fail(fmt::format("Could not create {}. Choose another output folder in Settings. {}", folder,
                                  core::os_error_text(*error)));
  }
  return std::filesystem::path(folder);
}

core::Expected<std::filesystem::path> effective_output_dir(std::string_view kind, const AppSettings& settings) {
  if (kind == "screenshot") return resolve_output_dir(kind, settings.screenshot_dir);
  if (kind == "recording") return resolve_output_dir(kind, settings.recording_dir);
  if (kind == "files") {
    // A stored files folder can remain while the mode is not custom, since store_file_output_mode
    // changes the mode alone; it is then ignored. Custom mode without a folder also ends at the
    // default.
    bool custom = settings.file_output_mode == FileOutputMode::custom;
    return resolve_output_dir(kind, custom ? settings.file_output_dir : std::nullopt);
  }
  return core::fail(fmt::format("Unknown output type: {}", kind));
}

core::Expected<std::optional<std::string>> validate_output_path(const std::optional<std::string>& text) {
  if (!text || core::is_blank(*text)) return std::optional<std::string>();
  struct stat info {};
  // The NUL test comes first because c_str() would make stat look at a shortened path. A path that
  // does not exist fails stat and goes on to be created; a link to a folder passes, since stat
  // follows links.
  if (text->find('\0') == std::string::npos && ::stat(text->c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    return core::fail("The selected output path is not a folder.");
  }
  if (auto error = create_folder(*text)) {
    return core::fail(
        fmt::format("Could not use {}. Choose a writable folder. {}", *text, core::os_error_text(*error)));
  }
  return text;
}

core::Expected<void> store_output_dir(std::string_view kind, std::optional<std::string> folder) {
  return update_settings([&](AppSettings& settings) -> core::Expected<void> {
    if (kind == "files") {
      // "files" with "/data/out" gives custom mode and that folder; without a folder it gives
      // alongside mode and clears the old one.
      settings.file_output_mode = folder ? FileOutputMode::custom : FileOutputMode::alongside;
      settings.file_output_dir = std::move(folder);
    } else if (kind == "screenshot") {
      settings.screenshot_dir = std::move(folder);
    } else if (kind == "recording") {
      settings.recording_dir = std::move(folder);
    } else {
      // An error from the change function makes update_settings skip the save, so an unknown kind
      // leaves the file untouched.
      return core::fail(fmt::format("Unknown output type: {}", kind));
    }
    return {};
  });
}

core::Expected<std::vector<OutputAccess>> output_access_report() {
  std::vector<std::pair<std::string, std::filesystem::path>> dirs;
  for (std::string_view kind : {"screenshot", "recording", "files"}) {
    // Each folder is resolved from the settings of its own moment.
    auto folder = effective_output_dir(kind, load_settings());
    if (!folder) return std::unexpected(folder.error());
    dirs.emplace_back(std::string(kind), std::move(*folder));
  }
  return probe_output_dirs(dirs);
}

std::vector<OutputAccess> probe_output_dirs(const std::vector<std::pair<std::string, std::filesystem::path>>& dirs) {
  std::vector<OutputAccess> rows;
  for (const auto& [kind, folder] : dirs) {
    // The random part keeps probes that run at the same time from using the same name.
    std::filesystem::path probe = folder / (".kelto-write-test-" + core::uuid_v4());
    std::optional<std::string> failure;
    // Creating and writing a real file also catches a read-only mount or a full disk, which
    // permission bits would not show. The file is unlinked after a failed write too.
    if (auto file = core::create_exclusive(probe)) {
      if (auto written = core::write_all(file->get(), "Kelto"); !written) failure = written.error().message;
      *file = core::UniqueFd();
      ::unlink(probe.c_str());
    } else {
      failure = core::os_error_text(file.error());
    }
    // The reason goes only to the log; the row carries just ok=false.
    if (failure) core::log("{} output directory is not writable: {}", kind, *failure);
    rows.push_back(OutputAccess{kind, folder.string(), !failure});
  }
  return rows;
}

}  // namespace settings
