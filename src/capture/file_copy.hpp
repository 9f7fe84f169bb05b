#pragma once

#include <filesystem>

#include "core/error.hpp"

namespace capture {

// Copies the file's contents and permission bits to `destination`, replacing a file there. The
// copy is written beside the destination first and renamed over it, so a copy that fails half-way
// leaves the old destination whole. The error is the system's text.
core::Expected<void> copy_file_to(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace capture
