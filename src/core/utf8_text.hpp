#pragma once

#include <string_view>

namespace core {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` without the Unicode white space (the White_Space property: ASCII blanks and line breaks,
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at both ends.
// Bytes that are not valid UTF-8 are never trimmed.
std::string_view trim_white_space(std::string_view text);

// True when `text` holds nothing but white space.
inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace core
