#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

namespace hotkeys {

// The file that a running copy holds open for its whole life; it excludes nothing (the
// single-instance channel decides that) and only tells, through `held`, that this copy may count
// its hotkeys as live.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Opens kelto.lock beside settings.json (in this user's private temporary folder when that
  // folder cannot be named), creating it empty, without following a link, and keeps the handle in
  // place of the one kept before. Never fails towards the caller: a failed open keeps nothing and
  // leaves `held()` as it was.
  void acquire();

  // True once any `acquire` opened the file; never false again.
  bool held() const { return m_held.load(std::memory_order_relaxed); }

  // kelto.lock in the folder that `acquire` uses; none when neither folder can be named.
  static std::optional<std::filesystem::path> path();

 private:
  std::mutex m_mutex;
  int m_fd = -1;
  std::atomic<bool> m_held{false};
};

}  // namespace hotkeys
