#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii_text.hpp"
#include "core/error.hpp"

namespace core {

// The pieces of a file name as text. Linux paths are bytes; a piece that is not valid UTF-8 is
// treated as absent, since it could not cross to the page or become part of a new name.

// The last component of the path, trailing slashes ignored; none for "", "/", "." and "..", or
// when it is not valid UTF-8.
std::optional<std::string> file_name_text(const std::filesystem::path& path);

// The file name less its last extension. A name whose only dot is its first character (.profile)
// is its own stem.
std::optional<std::string> stem_text(const std::filesystem::path& path);

// The text after the last dot of the file name, lower-cased in ASCII; empty when there is none.
// None when the name is missing or not valid UTF-8.
std::optional<std::string> extension_text(const std::filesystem::path& path);

// A path's text must not hold a NUL byte: the system would read it cut short, and so name another
// file than the one asked for. Error: "The path \"a\u0000b\" holds a NUL byte."
core::Expected<void> refuse_nul_path(std::string_view path);
core::Expected<void> refuse_nul_paths(const std::vector<std::string>& paths);

}  // namespace core
