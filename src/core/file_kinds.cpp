#include "core/file_kinds.hpp"

#include <algorithm>
#include <string>

#include "core/image_formats.hpp"

namespace core {
namespace {

constexpr std::string_view kVideo[] = {"mp4", "mov", "m4v", "avi", "mkv", "webm"};
constexpr std::string_view kText[] = {"txt", "md", "csv", "tsv", "htm", "html"};
constexpr std::string_view kAudio[] = {"mp3", "wav", "m4a", "aif", "aiff", "caf", "flac", "ogg"};
constexpr std::string_view kPdf[] = {"pdf"};
constexpr std::string_view kDocument[] = {"doc", "docx", "rtf", "odt", "txt", "md", "htm", "html", "pages"};
constexpr std::string_view kPresentation[] = {"ppt", "pptx", "key"};
// xlsm and xlam are workbooks like xlsx; they once went to the image converter, which cannot read them.
constexpr std::string_view kSpreadsheet[] = {"xls", "xlsx", "xlsm", "xlam", "xlsb", "ods", "csv", "tsv", "numbers"};

// A file in several lists (notes.txt, table.csv) takes the first category that names it.
constexpr CategoryExtensions kCategories[] = {
    {"video", kVideo},
    {"audio", kAudio},
    {"pdf", kPdf},
    {"document", kDocument},
    {"presentation", kPresentation},
    {"spreadsheet", kSpreadsheet},
};

template <std::size_t N>
bool contains(const std::string_view (&list)[N], std::string_view extension) {
  return std::find(std::begin(list), std::end(list), extension) != std::end(list);
}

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

bool is_image_extension(std::string_view extension) { return image_format_for(extension) != nullptr; }

std::string_view file_kind(std::string_view path) {
  std::string_view extension = extension_of(path);
  // Every recognised extension is ASCII, so a name with other bytes (valid UTF-8 or not) is a file.
  std::string lower;
  for (char c : extension) {
    if (static_cast<unsigned char>(c) >= 0x80) return "file";
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (lower.empty()) return "file";
  if (is_image_extension(lower)) return "image";
  if (contains(kVideo, lower)) return "video";
  if (contains(kText, lower)) return "text";
  return "file";
}

std::span<const CategoryExtensions> category_extensions() { return kCategories; }

std::string_view file_category(std::string_view extension) {
  if (is_image_extension(extension)) return "image";
  for (const CategoryExtensions& row : kCategories) {
    if (std::ranges::find(row.extensions, extension) != row.extensions.end()) return row.category;
  }
  return "other";
}

}  // namespace core
