/*
 * Works out where the program's folders lie, from environment variables that count only when they
 * hold an absolute path. The resolvers build on one another: the settings folder rests on the XDG
 * one, which falls back to the home folder, and a failure to find the home folder is handed on to
 * the caller. A desktop folder is looked up in the text of user-dirs.dirs first and gets its usual
 * name otherwise. Results are not cached here, so a changed environment shows at the next call.
 * user_temp_dir and captures_dir also create their folder and check what they find there.
 */
#include "core/folders.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "core/file_io.hpp"
#include "core/file_write.hpp"

namespace core {
namespace {

// An XDG variable counts only when it holds an absolute path.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing is treated like one that is not set.
  if (!value || !*value) return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// Both views point at string literals, so a UserDirName may be copied and kept freely.
struct UserDirName {
  std::string_view key;
  std::string_view fallback;
};

UserDirName user_dir_name(UserDir dir) {
  switch (dir) {
    case UserDir::pictures:
      return {"XDG_PICTURES_DIR", "Pictures"};
    case UserDir::videos:
      return {"XDG_VIDEOS_DIR", "Videos"};
    case UserDir::downloads:
      return {"XDG_DOWNLOAD_DIR", "Downloads"};
    case UserDir::documents:
      return {"XDG_DOCUMENTS_DIR", "Documents"};
  }
  return {"", ""};
}

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The value of one line for `key`, or none when the line is about something else or malformed.
std::optional<std::filesystem::path> parse_user_dir_line(std::string_view line, std::string_view key,
                                                         const std::filesystem::path& home) {
  line = skip_blanks(line);
  if (!line.starts_with(key)) return std::nullopt;
  // The key is matched as a prefix, so the check for '=' after it is what turns away a longer name
  // such as XDG_PICTURES_DIR2.
  line = skip_blanks(line.substr(key.size()));
  if (!line.starts_with('=')) return std::nullopt;
  line = skip_blanks(line.substr(1));
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  bool relative_to_home = false;
  if (line.starts_with("$HOME")) {
    std::string_view rest = line.substr(5);
    // $HOME must end right there: "$HOMES/x" names another variable and is ignored, while "$HOME"
    // alone means the home folder itself.
    if (!rest.starts_with('/') && !rest.starts_with('"')) return std::nullopt;
    relative_to_home = true;
    line = rest;
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  std::string value;
  bool closed = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      closed = true;
      break;
    }
    // The escaped character is taken as it stands, so \" adds a quote instead of ending the value.
    // Text after the closing quote is not looked at.
    if (c == '\\' && i + 1 < line.size()) c = line[++i];
    value += c;
  }
  // A value without its closing quote is dropped, and so is one with a NUL, at which a system call
  // would cut the path short.
  if (!closed || value.find('\0') != std::string::npos) return std::nullopt;
  // For a value below home the leading slashes must go first: joining a path with an absolute one
  // discards the left side, so home / "/Pictures" would be /Pictures.
  if (!relative_to_home) return std::filesystem::path(value);
  while (value.starts_with('/')) value.erase(0, 1);
  return value.empty() ? home : home / value;
}

}  // namespace

std::optional<std::filesystem::path> parse_user_dirs(std::string_view text, UserDir dir,
                                                     const std::filesystem::path& home) {
  std::string_view key = user_dir_name(dir).key;
  std::optional<std::filesystem::path> found;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its line break. Without the npos case, end + 1 would wrap to 0 and
    // the same text would be read for ever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (auto value = parse_user_dir_line(line, key, home)) found = std::move(value);
  }
  return found;
}

Expected<std::filesystem::path> user_dir(UserDir dir) {
  // The home folder comes first because $HOME values and the fallback both rest on it; an absolute
  // folder in the file does not help when it is unknown.
  auto home = home_dir();
  if (!home) return home;
  if (auto config = xdg_config_home()) {
    // A missing or unreadable file leaves the usual folder names.
    if (auto text = read_file(*config / "user-dirs.dirs", 1 << 20)) {
      if (auto named = parse_user_dirs(*text, dir, *home)) return *named;
    }
  }
  return *home / user_dir_name(dir).fallback;
}

Expected<std::filesystem::path> home_dir() {
  if (auto home = absolute_env("HOME")) return *home;
  return fail("The home folder is unknown: HOME is not set.");
}

Expected<std::filesystem::path> xdg_config_home() {
  if (auto config = absolute_env("XDG_CONFIG_HOME")) return *config;
  auto home = home_dir();
  if (!home) return home;
  return *home / ".config";
}

Expected<std::filesystem::path> app_config_dir() {
  auto config = xdg_config_home();
  if (!config) return config;
  return *config / kAppIdentifier;
}

Expected<std::filesystem::path> app_data_dir() {
  // HOME is consulted only when XDG_DATA_HOME gives no usable path.
  if (auto data = absolute_env("XDG_DATA_HOME")) return *data / kAppIdentifier;
  auto home = home_dir();
  if (!home) return home;
  return *home / ".local" / "share" / kAppIdentifier;
}

std::filesystem::path temp_dir() {
  if (auto temp = absolute_env("TMPDIR")) return *temp;
  return "/tmp";
}

Expected<std::filesystem::path> user_temp_dir() {
  // The user id in the name keeps users who share /tmp from meeting in one folder.
  std::filesystem::path folder = temp_dir() / fmt::format("kelto-{}", ::getuid());
  // An existing entry is no error yet: it may be this user's folder from an earlier run. The
  // checks below decide that.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return os_error(fmt::format("Could not create {}: ", folder.string()), errno);
  }
  struct stat info {};
  // lstat describes a link itself rather than its target, so a link fails the folder test below.
  if (::lstat(folder.c_str(), &info) != 0) return os_error(fmt::format("Could not read {}: ", folder.string()), errno);
  // No permission bit may be set for group or others: 0700 & 0077 is 0, while 0755 & 0077 leaves
  // 0055 and is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
    return fail(fmt::format("{} is not a private folder of this user.", folder.string()));
  }
  return folder;
}

Expected<std::filesystem::path> captures_dir() {
  auto data = core::app_data_dir();
  if (!data) return std::unexpected(data.error());
  std::filesystem::path folder = *data / "captures";
  std::error_code error;
  // Only the parents are made here, with the default mode. The last folder gets its own mkdir so
  // that it has mode 0700 from the start; one that already exists keeps its mode.
  std::filesystem::create_directories(*data, error);
  if (error) return core::fail(core::os_error_text(error.value()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return core::fail(core::os_error_text(errno));
  // EEXIST also comes back for a plain file of that name. The query then succeeds without an error
  // code, so ENOTDIR supplies the text.
  if (!std::filesystem::is_directory(folder, error))
    return core::fail(core::os_error_text(error ? error.value() : ENOTDIR));
  return folder;
}

}  // namespace core
