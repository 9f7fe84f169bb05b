/*
 * Sorts extensions into fixed name lists by plain string comparison; the lists share no entry, so
 * the order of the tests in file_category does not affect the result.
 */
#include "files/file_kinds.hpp"

#include <algorithm>

#include "core/file_kind.hpp"
#include "files/path_text.hpp"

namespace files {

namespace {

// Feeds both is_image_extension and the "image" category, so an addition here changes the two
// together.
constexpr std::string_view kImage[] = {"png", "jpg", "jpeg", "webp", "tif", "tiff",
                                       "bmp", "gif", "heic", "heif", "avif"};
constexpr std::string_view kVideo[] = {"mp4", "mov", "m4v", "avi", "mkv", "webm"};

template <std::size_t N>
bool contains(const std::string_view (&list)[N], std::string_view extension) {
  // The comparison is exact: "png" matches, while "PNG", ".png" and an empty string do not, so the
  // caller prepares the extension.
  return std::find(std::begin(list), std::end(list), extension) != std::end(list);
}

}  // namespace

bool is_image_extension(std::string_view extension) { return contains(kImage, extension); }

// Takes a path and delegates to core; the lists here play no part.
std::string_view file_kind(const std::filesystem::path& path) { return core::file_kind(path.native()); }

std::string_view file_category(std::string_view extension) {
  static constexpr std::string_view kAudio[] = {"mp3", "wav", "m4a", "aif", "aiff", "caf", "flac", "ogg"};
  static constexpr std::string_view kPdf[] = {"pdf"};
  static constexpr std::string_view kDocument[] = {"doc", "docx", "rtf", "odt", "txt", "md", "htm", "html", "pages"};
  static constexpr std::string_view kPresentation[] = {"ppt", "pptx", "key"};
  static constexpr std::string_view kSpreadsheet[] = {"xls", "xlsx", "xlsb", "ods", "csv", "tsv", "numbers"};
  if (contains(kImage, extension)) return "image";
  if (contains(kVideo, extension)) return "video";
  if (contains(kAudio, extension)) return "audio";
  if (contains(kPdf, extension)) return "pdf";
  if (contains(kDocument, extension)) return "document";
  if (contains(kPresentation, extension)) return "presentation";
  if (contains(kSpreadsheet, extension)) return "spreadsheet";
  // Unknown and empty extensions end here.
  return "other";
}

}  // namespace files
