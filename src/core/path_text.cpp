/*
 * Cuts file names, stems and extensions out of paths as text, and refuses paths that hold a NUL
 * byte. The three text functions share raw_file_name, which works on bytes alone; each then checks
 * as UTF-8 just the piece it returns. No function here touches the disk.
 */
#include "core/path_text.hpp"

#include <fmt/format.h>

#include "core/json.hpp"
#include "core/utf8_text.hpp"

namespace core {

core::Expected<void> refuse_nul_path(std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return {};
  // Written as JSON, the path shows its NUL as an escape, so the message itself holds no raw NUL.
  return core::fail(fmt::format("The path {} holds a NUL byte.", to_compact(Json(std::string(path)))));
}

// Stops at the first bad path and reports that one; an empty list passes.
core::Expected<void> refuse_nul_paths(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (auto checked = refuse_nul_path(path); !checked) return checked;
  }
  return {};
}

namespace {

std::optional<std::string> raw_file_name(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // Trailing slashes are gone by now, so "/a/b//" gives "b"; "/" keeps its one slash and gives an
  // empty name.
  std::size_t slash = text.rfind('/');
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace

std::optional<std::string> file_name_text(const std::filesystem::path& path) {
  auto name = raw_file_name(path);
  if (!name || !is_valid_utf8(*name)) return std::nullopt;
  return name;
}

// The stem and the extension are each judged on their own bytes: "bad\xff.png" has no stem text
// but the extension "png".
std::optional<std::string> stem_text(const std::filesystem::path& path) {
  auto name = raw_file_name(path);
  if (!name) return std::nullopt;
  std::size_t dot = name->rfind('.');
  // "a.tar.gz" gives "a.tar".
  std::string stem = dot == std::string::npos || dot == 0 ? *name : name->substr(0, dot);
  if (!is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

std::optional<std::string> extension_text(const std::filesystem::path& path) {
  auto name = raw_file_name(path);
  if (!name) return std::nullopt;
  std::size_t dot = name->rfind('.');
  // An empty string means no extension, unlike nullopt, which means no usable name.
  if (dot == std::string::npos || dot == 0) return std::string();
  std::string_view extension = std::string_view(*name).substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  return ascii_lower(extension);
}

}  // namespace core
