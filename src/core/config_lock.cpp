/*
 * Locks the configuration folder through a descriptor of the folder itself and clears leftovers
 * from it. Both ways in open the folder, take the lock, remove the temporary files and then hand
 * out the object that owns the descriptor. The order matters: a removal before the lock could hit
 * a file that another process is still writing.
 */
#include "core/config_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "core/folders.hpp"

namespace core {

namespace fs = std::filesystem;

namespace {

Expected<UniqueFd> open_lock_file() {
  auto folder = app_config_dir();
  if (!folder) return std::unexpected(folder.error());
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return fail(os_error_text(error.value()));
  // The folder itself is locked: no file of its own is needed.
  int fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  return UniqueFd(fd);
}

bool is_our_temporary_file(const std::string& name) {
  if (!name.ends_with(".tmp")) return false;
  // 36 is the length of a UUID with its hyphens and 4 that of ".tmp".
  if (name.starts_with("settings.") && name.size() == std::string("settings.").size() + 36 + 4) return true;
  return name.starts_with(".") && name.find(".kelto-") != std::string::npos;
}

}  // namespace

Expected<ConfigFolderLock> ConfigFolderLock::acquire() {
  auto file = open_lock_file();
  if (!file) return std::unexpected(file.error());
  // A signal can interrupt the wait with EINTR; the wait then starts again.
  while (::flock(file->get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  if (auto folder = app_config_dir()) remove_stale_temporary_files(*folder);
  return ConfigFolderLock(std::move(*file));
}

std::optional<ConfigFolderLock> ConfigFolderLock::try_acquire() {
  auto folder = app_config_dir();
  std::error_code error;
  // open_lock_file creates a missing folder, so this check comes first and a mere try leaves none
  // behind.
  if (!folder || !fs::is_directory(*folder, error)) return std::nullopt;
  auto file = open_lock_file();
  if (!file || ::flock(file->get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  remove_stale_temporary_files(*folder);
  return ConfigFolderLock(std::move(*file));
}

void remove_stale_temporary_files(const fs::path& folder) {
  // A folder that cannot be opened gives an empty loop.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (is_our_temporary_file(name) && entry.is_regular_file(error)) fs::remove(entry.path(), error);
  }
}

}  // namespace core
