#include "core/part_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace core {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower-case hex, as core::uuid_v4 writes it.
bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !is_hex(text[i])) return false;
  }
  return true;
}

// The folder's own lock orders creation against sweeping: a writer holds it shared from the
// moment it creates its file until the file is marked, a sweeper holds it exclusively, so a
// sweeper never finds a file that was created but not yet marked.
UniqueFd lock_folder(const std::filesystem::path& folder, int operation) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fd;
  while (::flock(fd.get(), operation) != 0) {
    if (errno != EINTR) return UniqueFd();
  }
  return fd;
}

}  // namespace

std::expected<PartFile, int> PartFile::create(const std::filesystem::path& path, int mode) {
  UniqueFd folder = lock_folder(path.parent_path(), LOCK_SH);
  auto created = create_exclusive(path, mode);
  if (!created) return std::unexpected(created.error());
  PartFile part;
  part.m_path = path;
  part.m_mark = std::move(*created);
  // The file is new and the folder is held: nothing else can hold its lock. Where the file
  // system has no flock the file stays unmarked, which no sweep can lock, so it is never taken.
  (void)::flock(part.m_mark.get(), LOCK_EX | LOCK_NB);
  if (!(part.m_file = UniqueFd(::fcntl(part.m_mark.get(), F_DUPFD_CLOEXEC, 0)))) {
    int code = errno;
    part.m_mark = UniqueFd();
    ::unlink(path.c_str());
    return std::unexpected(code);
  }
  return part;
}

void PartFile::sync() const {
  if (m_mark) ::fsync(m_mark.get());
}

void PartFile::release() {
  m_file = UniqueFd();
  m_mark = UniqueFd();
}

std::expected<UnnamedFile, int> UnnamedFile::create(const std::filesystem::path& folder, int mode) {
  // The file is named through its /proc link; without /proc it could never get a name.
  static const bool can_name = ::access("/proc/self/fd", X_OK) == 0;
  if (!can_name) return std::unexpected(ENOENT);
  UnnamedFile file;
  file.m_file = UniqueFd(::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!file.m_file) return std::unexpected(errno);
  return file;
}

int UnnamedFile::name(const std::filesystem::path& path) const {
  std::string link = "/proc/self/fd/" + std::to_string(m_file.get());
  if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  return 0;
}

bool is_aside_output_name(std::string_view name) {
  constexpr std::string_view prefix = ".kelto-";
  constexpr std::string_view middle = ".part.";
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  return name.size() > 36 + middle.size() && is_uuid(name.substr(0, 36)) && name.substr(36).starts_with(middle);
}

bool is_received_part_name(std::string_view name) {
  constexpr std::string_view suffix = ".kelto-part";
  return name.size() == 36 + suffix.size() && name.ends_with(suffix) && is_uuid(name.substr(0, 36));
}

std::size_t sweep_dead_part_files(const std::filesystem::path& folder,
                                  const std::function<bool(std::string_view)>& is_part_name) {
  UniqueFd held = lock_folder(folder, LOCK_EX | LOCK_NB);
  if (!held) return 0;
  int listing = ::fcntl(held.get(), F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return 0;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return 0;
  }
  std::size_t removed = 0;
  while (dirent* entry = ::readdir(entries)) {
    std::string_view name(entry->d_name);
    if (!is_part_name(name)) continue;
    UniqueFd file(::openat(held.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) continue;
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its writer lives
    // Still the same file under that name, and not one put there since it was opened.
    struct stat named {};
    if (::fstatat(held.get(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
      continue;
    }
    if (::unlinkat(held.get(), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(entries);
  return removed;
}

}  // namespace core
