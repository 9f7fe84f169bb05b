#include "core/utf8_text.hpp"

#include <cstdint>

namespace core {
namespace {

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Decodes the sequence of `length` bytes at the start of `bytes`; 0xFFFFFFFF when it is not one.
std::uint32_t decode(std::string_view bytes, std::size_t length) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (length == 1) return byte(0) < 0x80 ? byte(0) : 0xFFFFFFFF;
  std::uint32_t cp = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  return cp;
}

std::size_t lead_length(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xF0 && b < 0xF8) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t length = b0 < 0x80 ? 1 : (b0 >= 0xC2 && b0 < 0xF5) ? lead_length(b0) : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t cp = decode(text.substr(i), length);
    if (cp == 0xFFFFFFFF) return false;
    bool overlong_or_surrogate = length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF));
    if (overlong_or_surrogate || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = lead_length(static_cast<unsigned char>(text.front()));
    if (length == 0 || length > text.size() || !is_white_space(decode(text, length))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // The last sequence starts at the last byte that is not a continuation byte.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::string_view last = text.substr(start);
    if (lead_length(static_cast<unsigned char>(last.front())) != last.size()) break;
    if (!is_white_space(decode(last, last.size()))) break;
    text.remove_suffix(last.size());
  }
  return text;
}

}  // namespace core
