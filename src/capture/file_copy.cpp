/*
 * Copies a file by way of a temporary one in the destination's folder. The order matters:
 * contents, permission bits, sync, close, and the rename last. A failure after the temporary file
 * is made removes it again.
 */
#include "capture/file_copy.hpp"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_write.hpp"
#include "core/uuid.hpp"

namespace capture {

namespace {

core::Expected<void> copy_contents(int from, int to, off_t size) {
  off_t offset = 0;
  while (offset < size) {
    // sendfile advances `offset` by what it sent, so a short transfer simply goes round again.
    // Bytes added to the source after its size was read are not copied.
    ssize_t sent = ::sendfile(to, from, &offset, static_cast<std::size_t>(size - offset));
    if (sent < 0) {
      if (errno == EINTR) continue;
      return core::fail(core::os_error_text(errno));
    }
    if (sent == 0) break;  // the source shrank meanwhile
  }
  return {};
}

}  // namespace

core::Expected<void> copy_file_to(const std::filesystem::path& source, const std::filesystem::path& destination) {
  core::UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from) return core::fail(core::os_error_text(errno));
  struct stat info {};
  if (::fstat(from.get(), &info) != 0) return core::fail(core::os_error_text(errno));
  // Opening a directory read-only succeeds on Linux, so it has to be refused here.
  if (S_ISDIR(info.st_mode)) return core::fail(core::os_error_text(EISDIR));

  // A bare name such as "a.png" has an empty parent and means the current folder.
  std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
  std::filesystem::path temporary = folder / (".kelto-copy-" + core::uuid_v4_simple());
  auto to = core::create_exclusive(temporary, static_cast<int>(info.st_mode & 07777));
  if (!to) return core::fail(core::os_error_text(to.error()));

  // The code is passed in by value, so errno is read before unlink can change it.
  auto failed = [&](int code) {
    ::unlink(temporary.c_str());
    return core::fail(core::os_error_text(code));
  };
  if (auto copied = copy_contents(from.get(), to->get(), info.st_size); !copied) {
    ::unlink(temporary.c_str());
    return copied;
  }
  // The mode that the process's umask took away at creation.
  if (::fchmod(to->get(), info.st_mode & 07777) != 0) return failed(errno);
  // The contents must reach the disk before the rename, or a crash could leave the final name on
  // an incomplete file.
  if (::fsync(to->get()) != 0) return failed(errno);
  to->reset();
  if (::rename(temporary.c_str(), destination.c_str()) != 0) return failed(errno);
  return {};
}

}  // namespace capture
