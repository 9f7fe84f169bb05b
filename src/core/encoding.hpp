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
// Strict: the standard alphabet with padding, no white space. The error names the first bad
// character and its offset: "Invalid symbol 10, offset 4." or "Invalid padding.".
Expected<Bytes> base64_decode(std::string_view text);

std::string hex_encode(std::span<const std::uint8_t> bytes);
std::string hex_encode(std::string_view text);
// Upper or lower case digits; an odd length or another character is an error.
Expected<Bytes> hex_decode(std::string_view text);

}  // namespace core
