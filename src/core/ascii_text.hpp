#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Text that programs and file formats spell in ASCII: extensions, format names, tool output.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Space, tab, line feed, carriage return, form feed and vertical tab.
bool is_ascii_space(char c);
std::string_view trim_ascii_space(std::string_view text);

// An unsigned decimal number that fits in 32 bits, a leading "+" allowed, nothing else around it.
std::optional<std::uint32_t> parse_u32(std::string_view word);

}  // namespace core
