/*
 * Opens the lock file and keeps its descriptor until a later acquire replaces it or the object is
 * destroyed; no file lock is taken on it.
 */
#include "hotkeys/instance_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <system_error>
#include <utility>

#include "core/folders.hpp"

namespace hotkeys {

InstanceLock::~InstanceLock() {
  if (m_fd >= 0) ::close(m_fd);
}

std::optional<std::filesystem::path> InstanceLock::path() {
  if (auto config = core::app_config_dir()) return *config / "kelto.lock";
  // Never a fixed name directly in the shared temporary folder.
  if (auto temp = core::user_temp_dir()) return *temp / "kelto.lock";
  return std::nullopt;
}

void InstanceLock::acquire() {
  auto lock_path = path();
  if (!lock_path) return;
  std::error_code ignored;
  std::filesystem::create_directories(lock_path->parent_path(), ignored);
  int fd = ::open(lock_path->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A folder that could not be created shows up here as a failed open; an earlier descriptor is
  // still in place.
  if (fd < 0) return;
  int old = -1;
  {
    std::lock_guard lock(m_mutex);
    // The new file is open before the old one is closed, so there is no gap without a handle.
    old = std::exchange(m_fd, fd);
    if (old >= 0) ::close(old);
  }
  m_held.store(true, std::memory_order_relaxed);
}

}  // namespace hotkeys
