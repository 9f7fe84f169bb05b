/*
 * Turns the last component of a path into text: the name, its stem and its lower-case extension.
 * Stem and extension both start from file_name_text, so all three give none for a name that is not
 * valid UTF-8 or for a path that names no file.
 */
#include "files/path_text.hpp"

#include <cstdint>

namespace files {

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<std::uint8_t>(text[i]);
    std::size_t length;
    std::uint32_t code;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2;
      code = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      code = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      code = byte & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before the loop below could read past
    // it.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
      // 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by the length in bytes: C0 80 decodes to 0, below the 0x80 that two
    // bytes must reach, and is refused.
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

namespace {

std::optional<std::string> raw_file_name(const std::filesystem::path& path) {
  // Trailing slashes are dropped first, so "/a/b//" names "b", while "/" is left with an empty
  // name and gives none.
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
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

std::optional<std::string> stem_text(const std::filesystem::path& path) {
  auto name = file_name_text(path);
  if (!name) return std::nullopt;
  std::size_t dot = name->rfind('.');
  // A dot in first place belongs to the name: ".profile" is its own stem and has no extension,
  // while "a.tar.GZ" splits into "a.tar" and "gz".
  if (dot == std::string::npos || dot == 0) return name;
  return name->substr(0, dot);
}

std::optional<std::string> extension_text(const std::filesystem::path& path) {
  auto name = file_name_text(path);
  if (!name) return std::nullopt;
  std::size_t dot = name->rfind('.');
  // An empty text means a usable name without an extension; none is kept for an unusable name.
  if (dot == std::string::npos || dot == 0) return std::string();
  return ascii_lower(std::string_view(*name).substr(dot + 1));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Only the bytes A to Z change, so multi-byte UTF-8 characters pass through intact.
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace files
