#include "core/folders.hpp"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace core {
namespace {

// An XDG variable counts only when it holds an absolute path.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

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
  std::filesystem::path folder = temp_dir() / fmt::format("kelto-{}", ::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return os_error(fmt::format("Could not create {}: ", folder.string()), errno);
  }
  struct stat info{};
  if (::lstat(folder.c_str(), &info) != 0) return os_error(fmt::format("Could not read {}: ", folder.string()), errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
    return fail(fmt::format("{} is not a private folder of this user.", folder.string()));
  }
  return folder;
}

}  // namespace core
