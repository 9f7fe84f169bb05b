#pragma once

#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "core/file_write.hpp"

namespace core {

// An advisory lock (flock) on the configuration folder, held across one load, change and save of
// settings.json or history.json, so that two processes on one folder (two copies of the program,
// or a tool beside it) never lose each other's changes. While it is held no writer of ours is
// half-way, so taking it also removes the temporary files that a killed save left behind.
class ConfigFolderLock {
 public:
  // Waits for the lock, taken on the folder itself; creates the folder when missing. Error: the
  // system's text.
  static Expected<ConfigFolderLock> acquire();
  // Takes the lock only when it is free at once; none otherwise or on any failure.
  static std::optional<ConfigFolderLock> try_acquire();

  ConfigFolderLock(ConfigFolderLock&&) noexcept = default;
  ConfigFolderLock& operator=(ConfigFolderLock&&) noexcept = default;

 private:
  explicit ConfigFolderLock(UniqueFd file) : m_file(std::move(file)) {}
  UniqueFd m_file;  // closing it releases the lock
};

// The temporary files of our saves in `folder` ("settings.{uuid}.tmp", ".{name}.kelto-{uuid}.tmp"),
// removed. Only to be called under the lock.
void remove_stale_temporary_files(const std::filesystem::path& folder);

}  // namespace core
