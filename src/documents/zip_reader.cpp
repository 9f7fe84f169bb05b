/*
 * Opens a file with the system first and hands it to libzip second, so the two kinds of failure
 * stay distinct. System errors return as errors, libzip's as a result with a null archive.
 */
#include "documents/zip_reader.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>

namespace documents {

core::Expected<OpenedZip> open_zip_for_reading(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return core::fail(core::os_error_text(errno));
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    // Saved at once, since close may overwrite errno.
    int code = errno;
    ::close(fd);
    return core::fail(core::os_error_text(code));
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
  if (!source) {
    // No source took over the file, so it is still closed here.
    std::fclose(file);
    OpenedZip failed{nullptr, zip_error_strerror(&error)};
    zip_error_fini(&error);
    return failed;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    zip_source_free(source);  // closes the file
    OpenedZip failed{nullptr, zip_error_strerror(&error)};
    zip_error_fini(&error);
    return failed;
  }
  zip_error_fini(&error);
  return OpenedZip{archive, {}};
}

}  // namespace documents
