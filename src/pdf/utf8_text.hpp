#pragma once

#include <string_view>

namespace pdf {

// True when `text` holds nothing but Unicode white space (the White_Space property). Bytes that
// are not UTF-8 count as content.
bool is_blank_text(std::string_view text);

}  // namespace pdf
