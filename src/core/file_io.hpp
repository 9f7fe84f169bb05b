#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace core {

// Reads a whole file of at most `max_bytes`, whatever its type but a folder; a larger file is
// refused without reading it all. Errors: the system's text, or "file is larger than N bytes".
Expected<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes);

// Reads a whole regular file of at most `cap` bytes. The cap holds on the size before opening, on
// the opened file and on the bytes really read, so a growing file cannot yield more. Errors: the
// system text, "errNotAFile", or `too_large_key`.
core::Expected<std::string> read_file_capped(const std::filesystem::path& path, std::uint64_t cap,
                                             std::string_view too_large_key);

// The text of a failed create or write of `path`: "errWriteDenied" for a denied write (also
// printed as "cannot write to {path}" on the standard error stream), else "Could not write {}: {}"
// with the system text.
std::string write_error_message(std::string_view path, int error_code);

}  // namespace core
