#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace core {

// Every folder on disk is resolved here from the environment (HOME, XDG_*, TMPDIR), so that a test
// moves all of them at once.

inline constexpr const char* kAppIdentifier = "app.vam.kelto";

Expected<std::filesystem::path> home_dir();

// ${XDG_DATA_HOME}/app.vam.kelto/captures, created (mode 0700: it holds screen images). Errors: the
// folder resolver's text, or the system text of the failed creation.
Expected<std::filesystem::path> captures_dir();

// ${XDG_CONFIG_HOME:-~/.config}/app.vam.kelto: settings, history, the lock file.
Expected<std::filesystem::path> app_config_dir();

// ${XDG_DATA_HOME:-~/.local/share}/app.vam.kelto: captures and other local data.
Expected<std::filesystem::path> app_data_dir();

// ${XDG_CONFIG_HOME:-~/.config}
Expected<std::filesystem::path> xdg_config_home();

// The user's folders of the desktop, named by the XDG user dirs.
enum class UserDir { pictures, videos, downloads, documents };

// The folder named for `dir` in ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs, else ~/Pictures,
// ~/Videos, ~/Downloads or ~/Documents. Fails only when the home folder is unknown.
Expected<std::filesystem::path> user_dir(UserDir dir);

// The folder that the text of a user-dirs.dirs file gives for `dir`, if any. Lines are
// XDG_PICTURES_DIR="$HOME/Pictures" or XDG_PICTURES_DIR="/absolute/path"; a backslash keeps the
// character after it; any other value is ignored. The last line for a name wins.
std::optional<std::filesystem::path> parse_user_dirs(std::string_view text, UserDir dir,
                                                     const std::filesystem::path& home);

// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();

// A folder of mode 0700 below the temporary folder that belongs to this user, for anything with
// a fixed name. Created when missing; refused when it is a link or another user's.
Expected<std::filesystem::path> user_temp_dir();

}  // namespace core
