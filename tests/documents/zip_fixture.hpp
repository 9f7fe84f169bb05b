/*
 * Builds a ZIP fixture on disk and aborts the process when libzip reports an error, so a test
 * cannot go on with a broken archive.
 */
#pragma once

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test {

// Writes a ZIP archive holding `entries` (name, bytes) in order, deflated.
inline void write_zip(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) std::abort();
  for (const auto& [name, bytes] : entries) {
    // The final 0 leaves ownership with `entries`, whose bytes must live until zip_close reads
    // them.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) std::abort();
  }
  if (zip_close(archive) != 0) std::abort();
}

}  // namespace test
