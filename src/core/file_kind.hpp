#pragma once

#include <string_view>

namespace core {

// The coarse kind of a path that the history and the editor keep: "image", "video", "text" or
// "file", from the lower-cased extension of its last name alone (the file need not exist). A name
// whose only dot is its first character has no extension.
std::string_view file_kind(std::string_view path);

}  // namespace core
