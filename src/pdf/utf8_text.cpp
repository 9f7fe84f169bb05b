/*
 * Decides whether a text is blank by decoding it one code point at a time and stopping at the
 * first that is malformed or not white space. An empty text never enters the loop and counts as
 * blank.
 */
#include "pdf/utf8_text.hpp"

#include <cstdint>
#include <optional>

namespace pdf {
namespace {

// Decodes the code point at `pos` and advances past it; nothing for a malformed sequence.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  // The unsigned cast keeps bytes from 0x80 up from turning negative where char is signed.
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest value that needs this length. The bytes C0 A0 decode to 0x20, but 0x20 is below
  // 0x80, so this overlong space is refused and counts as content.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    std::uint8_t next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  // `pos` moves only on success; after a failure the caller has to stop, or it would read the same
  // byte again.
  pos += length;
  return value;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_blank_text(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = next_code_point(text, pos);
    if (!c || !is_white_space(*c)) return false;
  }
  return true;
}

}  // namespace pdf
