#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace core {

// The UTF-8 sequence at the start of a non-empty `rest`. When valid: its length and code point.
// Otherwise no code point, and the bytes that one replacement character stands for: the longest
// start of a valid sequence and at least one (the "maximal subpart" rule that Rust's and Python's
// decoders follow). Overlong forms, surrogates and values past U+10FFFF are invalid.
struct Utf8Sequence {
  std::size_t length;
  std::optional<char32_t> code_point;
};
Utf8Sequence next_utf8_sequence(std::string_view rest);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Unicode's White_Space property: ASCII blanks and line breaks, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t code_point);

// `text` without white space at both ends. Bytes that are not valid UTF-8 are never trimmed.
std::string_view trim_white_space(std::string_view text);
// True when `text` holds nothing but white space.
inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// The first `count` characters of `text`: each valid sequence, and each byte of an invalid one,
// counts as one.
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace core
