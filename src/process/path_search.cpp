/*
 * Finds a program by walking a PATH value from left to right and testing each absolute folder's
 * candidate, cheapest check first, until one passes.
 */
#include "process/path_search.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace process {

bool is_executable_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // AT_EACCESS checks with the effective user and group, which are the ones execve goes by.
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_list,
                                                  const std::function<bool(const std::filesystem::path&)>& accept) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  while (true) {
    std::size_t end = path_list.find(':');
    // In the last folder `end` is npos, and substr then takes the rest.
    std::string_view folder = path_list.substr(0, end);
    if (!folder.empty() && folder.front() == '/') {
      std::filesystem::path candidate = std::filesystem::path(folder) / name;
      if (is_executable_file(candidate) && (!accept || accept(candidate))) return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    path_list.remove_prefix(end + 1);
  }
}

// The view points into the environment, so a later change to PATH can invalidate it.
std::string_view current_path_list() {
  const char* value = std::getenv("PATH");
  return value ? value : "";
}

}  // namespace process
