#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"

namespace core {

// An open file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  int release() { return std::exchange(m_fd, -1); }
  // Closes what is held and takes `fd` instead.
  void reset(int fd = -1) { *this = UniqueFd(fd); }

 private:
  int m_fd = -1;
};

// Writes all of `data` to `fd`; the error is the system's text.
Expected<void> write_all(int fd, std::string_view data);

// Whether a replacement waits for the disk: none for a file that only a running reader needs,
// which a power loss makes pointless anyway; the replacement is whole either way.
enum class Sync { to_disk, none };

// Replaces `target` as a whole or not at all: a temporary file in the same folder is written,
// flushed and renamed over it, then the folder is flushed. The temporary file is removed when any
// step fails. The error is the system's text for the failing step.
Expected<void> replace_file_atomically(const std::filesystem::path& target, std::string_view data,
                                       Sync sync = Sync::to_disk);

// Which step of a replacement failed, for callers that word a failed move apart from a failed write.
struct ReplaceError {
  bool moving = false;
  std::string text;  // the system's text
};

// replace_file_atomically through a temporary file that the caller names (it must not exist and
// must lie in the target's folder).
std::expected<void, ReplaceError> replace_file_through(const std::filesystem::path& target,
                                                       const std::filesystem::path& temp, std::string_view data,
                                                       Sync sync = Sync::to_disk);

// Creates `path` only when nothing of that name exists (O_EXCL, links not followed).
// The error holds the errno so that callers can move on to another name on EEXIST.
std::expected<UniqueFd, int> create_exclusive(const std::filesystem::path& path, int mode = 0644);

// Writes a new file under `path` only when nothing of that name exists.
std::expected<void, int> write_new_file(const std::filesystem::path& path, std::string_view data);

}  // namespace core
