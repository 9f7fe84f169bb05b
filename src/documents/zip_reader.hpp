#pragma once

#include <filesystem>
#include <string>

#include "core/error.hpp"

struct zip;

namespace documents {

// An archive opened for reading over a file opened first, so that a file that cannot be opened
// (the error: the system's text) is told apart from one that is no ZIP archive (`archive` null,
// `zip_error` the reader's text). The caller closes `archive` with zip_discard.
struct OpenedZip {
  struct zip* archive = nullptr;
  std::string zip_error;
};
core::Expected<OpenedZip> open_zip_for_reading(const std::filesystem::path& path);

}  // namespace documents
