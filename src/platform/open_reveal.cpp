/*
 * Hands a path to the desktop, either to open it or to show it in its folder. Both calls first
 * turn the path into an absolute one that exists and give up when that fails; revealing then has a
 * second way, opening the folder, before it reports an error.
 */
#include "platform/open_reveal.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Gives nothing for an empty path or one that stat cannot follow, such as a dangling link.
// "/a/./b/" becomes "/a/b/" and then "/a/b"; "/" stays as it is.
std::optional<fs::path> existing_absolute(std::string_view path) {
  struct stat info {};
  std::string text(path);
  if (text.empty() || ::stat(text.c_str(), &info) != 0) return std::nullopt;
  std::error_code error;
  fs::path absolute = fs::absolute(text, error);
  if (error) return std::nullopt;
  absolute = absolute.lexically_normal();
  // "/a/b/" names the folder b.
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute;
}

}  // namespace

core::Expected<void> open_with_default_app(platform::Desktop& desktop, std::string_view path) {
  auto item = existing_absolute(path);
  if (!item || !desktop.open_with_default_handler(*item)) {
    return core::fail(fmt::format("Could not open {}. The default application may be missing.", path));
  }
  return {};
}

core::Expected<void> reveal_in_folder(platform::Desktop& desktop, std::string_view path) {
  auto item = existing_absolute(path);
  if (!item) return core::fail(fmt::format("Could not find {}.", path));
  if (desktop.show_in_file_manager(*item)) return {};
  fs::path folder = item->has_relative_path() ? item->parent_path() : *item;
  if (desktop.open_with_default_handler(folder)) return {};
  return core::fail(fmt::format("The file manager refused to reveal {}.", path));
}

}  // namespace platform
