/*
 * Decodes UTF-8 one sequence at a time and builds validation, trimming and cutting on that one
 * decoder. The callers walk a view by the length it reports. Trimming and cutting hand back parts
 * of the same view, so no text is copied and the results live only as long as the caller's bytes.
 */
#include "core/utf8_text.hpp"

#include <cstdint>

namespace core {

Utf8Sequence next_utf8_sequence(std::string_view rest) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(rest[i]); };
  std::uint8_t lead = byte(0);
  if (lead < 0x80) return {1, lead};
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed ranges keep out overlong forms (after E0 and F0), surrogates (after ED) and
    // values past U+10FFFF (after F4).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, std::nullopt};
  }
  // Keeps the payload bits of the lead byte: for length 3 the mask is 0x7F >> 3 = 0x0F, so E2
  // gives 2.
  char32_t code_point = lead & (0x7F >> length);
  std::size_t taken = 1;
  while (taken < length && taken < rest.size()) {
    std::uint8_t b = byte(taken);
    if (b < (taken == 1 ? low : 0x80) || b > (taken == 1 ? high : 0xBF)) break;
    code_point = (code_point << 6) | (b & 0x3F);
    ++taken;
  }
  // A sequence cut short reports the bytes that did fit: E2 82 41 gives length 2 and no code
  // point.
  if (taken != length) return {taken, std::nullopt};
  return {length, code_point};
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    Utf8Sequence sequence = next_utf8_sequence(text);
    if (!sequence.code_point) return false;
    text.remove_prefix(sequence.length);
  }
  return true;
}

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    Utf8Sequence first = next_utf8_sequence(text);
    if (!first.code_point || !is_white_space(*first.code_point)) break;
    text.remove_prefix(first.length);
  }
  while (!text.empty()) {
    // The last sequence starts at the last byte that is not a continuation byte.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::string_view last = text.substr(start);
    Utf8Sequence sequence = next_utf8_sequence(last);
    // The length check refuses a stray continuation byte: at the end of 41 20 80 the candidate 20
    // 80 decodes to 20 alone, so nothing is trimmed.
    if (sequence.length != last.size() || !sequence.code_point || !is_white_space(*sequence.code_point)) break;
    text.remove_suffix(last.size());
  }
  return text;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
    Utf8Sequence sequence = next_utf8_sequence(text.substr(at));
    // An invalid start advances one byte even when the decoder reports more, so E2 82 41 counts as
    // three characters.
    at += sequence.code_point ? sequence.length : 1;
  }
  return text.substr(0, at);
}

}  // namespace core
