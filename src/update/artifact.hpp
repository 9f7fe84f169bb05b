#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace update {

// `name` unchanged when it may serve as a bare file name on the feed and in the updates folder:
// not blank-edged, not "." or "..", at most 200 bytes, not ending in ".", only ASCII letters,
// digits, "-", "." and "_", and its stem not a reserved device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9 in any case), so that a feed written for any platform stays usable everywhere.
std::optional<std::string> is_safe_artifact_name(std::string_view name);

// Confirms that `path` is a regular file (links not followed) of `size` bytes whose SHA-256 is
// `sha256` (either case). The error texts are the user's.
core::Expected<void> verify_downloaded_update(const std::filesystem::path& path, std::uint64_t size,
                                              std::string_view sha256);

// The SHA-256 of the file's content as 64 lower-case hexadecimal digits, read in 128 KiB blocks.
core::Expected<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace update
