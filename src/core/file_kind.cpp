#include "core/file_kind.hpp"

#include <array>
#include <string>

namespace core {
namespace {

struct KindRow {
  std::string_view kind;
  std::array<std::string_view, 11> extensions;
};

constexpr std::array<KindRow, 3> kKinds{{
    {"image", {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "heic", "heif", "avif"}},
    {"video", {"mp4", "mov", "m4v", "avi", "mkv", "webm"}},
    {"text", {"txt", "md", "csv", "tsv", "htm", "html"}},
}};

// The extension of the last name of `path`, or none; trailing separators do not end the name.
std::string_view extension_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return {};
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

std::string_view file_kind(std::string_view path) {
  std::string_view extension = extension_of(path);
  // Every recognised extension is ASCII, so a name with other bytes (valid UTF-8 or not) is a file.
  std::string lower;
  for (char c : extension) {
    if (static_cast<unsigned char>(c) >= 0x80) return "file";
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (lower.empty()) return "file";
  for (const KindRow& row : kKinds) {
    for (std::string_view known : row.extensions) {
      if (!known.empty() && known == lower) return row.kind;
    }
  }
  return "file";
}

}  // namespace core
