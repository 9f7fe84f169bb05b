/*
 * Writes whole buffers to files, either replacing a target or creating a new one. A replacement
 * goes to a temporary file that is renamed over the target only after all its bytes are written,
 * so the target's path shows the old content or the new, not a mixture. Both routes create their
 * file exclusively and unlink it when a later step fails.
 */
#include "core/file_write.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/uuid.hpp"

namespace core {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (m_fd >= 0) ::close(m_fd);
}

Expected<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // A write that takes nothing would repeat for ever.
    if (n == 0) return fail("failed to write whole buffer");
    // A write may take only part: if 4 of 10 bytes go out, the next round offers the other 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Expected<void> replace_file_atomically(const std::filesystem::path& target, std::string_view data, Sync sync) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::filesystem::path temp = folder / fmt::format(".{}.kelto-{}.tmp", target.filename().string(), uuid_v4_simple());
  auto replaced = replace_file_through(target, temp, data, sync);
  if (!replaced) return fail(std::move(replaced.error().text));
  return {};
}

std::expected<void, ReplaceError> replace_file_through(const std::filesystem::path& target,
                                                       const std::filesystem::path& temp, std::string_view data,
                                                       Sync sync) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  auto write_error = [](std::string text) { return std::unexpected(ReplaceError{false, std::move(text)}); };

  // An existing file or link at `temp` makes this fail, and it is left in place.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return write_error(os_error_text(errno));
  UniqueFd file(fd);
  auto cleanup_error = [&](int code) {
    file = UniqueFd();
    ::unlink(temp.c_str());
    return write_error(os_error_text(code));
  };
  // Keep the mode of the file being replaced, so a private file stays private.
  struct stat existing {};
  // Done before any data is written: a 0600 target turns the new 0644 file into 0600 while it is
  // still empty.
  if (::stat(target.c_str(), &existing) == 0) ::fchmod(file.get(), existing.st_mode & 07777);
  if (auto written = write_all(file.get(), data); !written) {
    file = UniqueFd();
    ::unlink(temp.c_str());
    return write_error(std::move(written.error().message));
  }
  if (sync == Sync::to_disk && ::fsync(file.get()) != 0) return cleanup_error(errno);
  file = UniqueFd();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    // True marks a failed rename; the earlier failures carry false.
    return std::unexpected(ReplaceError{true, os_error_text(code)});
  }
  if (sync == Sync::none) return {};
  // Syncing the folder makes the rename itself durable; a failure here is not reported, as the
  // target is already replaced.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::expected<UniqueFd, int> create_exclusive(const std::filesystem::path& path, int mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return std::unexpected(errno);
  return UniqueFd(fd);
}

std::expected<void, int> write_new_file(const std::filesystem::path& path, std::string_view data) {
  auto file = create_exclusive(path);
  if (!file) return std::unexpected(file.error());
  if (!write_all(file->get(), data)) {
    // Saved first, since close and unlink may overwrite errno.
    int code = errno;
    *file = UniqueFd();
    ::unlink(path.c_str());
    return std::unexpected(code);
  }
  return {};
}

}  // namespace core
