#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace core {

using Bytes = std::vector<std::uint8_t>;

// Standard alphabet with padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Strict: the standard alphabet with padding, no white space, zero spare bits. The errors:
// "Invalid symbol 10, offset 4." (the first bad character), "Invalid input length: 5" (symbols),
// "Invalid padding" and "Invalid last symbol 104, offset 3.".
Expected<Bytes> base64_decode(std::string_view text);

std::string hex_encode(std::span<const std::uint8_t> bytes);
std::string hex_encode(std::string_view text);
// Upper or lower case digits; an odd length or another character is an error.
Expected<Bytes> hex_decode(std::string_view text);

// "%41" becomes "A". A "%" without two hexadecimal digits after it is an error, or stays as it is
// when `keep_broken` is set.
Expected<std::string> percent_decode(std::string_view text, bool keep_broken = false);

}  // namespace core
