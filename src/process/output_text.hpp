#pragma once

#include <string>
#include <string_view>

namespace process {

// `bytes` as UTF-8 text, each invalid sequence replaced by U+FFFD: how captured output, and file
// names that must become text, are read.
std::string lossy_utf8(std::string_view bytes);

}  // namespace process
