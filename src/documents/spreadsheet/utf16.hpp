#pragma once

#include <string>
#include <string_view>

namespace documents::spreadsheet {

// UTF-16LE bytes as UTF-8; an unpaired surrogate becomes U+FFFD, an odd last byte is dropped.
std::string utf16le_to_utf8(std::string_view bytes);

// Bytes that each stand for one character U+0000..U+00FF (the "compressed" strings of BIFF8).
std::string latin1_to_utf8(std::string_view bytes);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace documents::spreadsheet
