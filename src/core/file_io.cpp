#include "core/file_io.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "core/file_write.hpp"
#include "core/log.hpp"
#include "core/page_keys.hpp"

namespace core {

namespace {

struct ReadRules {
  std::uint64_t cap;
  std::string too_large;
  // Anything but a regular file is refused with "errNotAFile", and opened without blocking first,
  // so that a file swapped for a pipe in between cannot hang the read.
  bool regular_only;
};

core::Expected<std::string> read_capped(const std::filesystem::path& path, const ReadRules& rules) {
  auto refuse = [&](const struct stat& info) -> std::optional<core::Error> {
    if (rules.regular_only && !S_ISREG(info.st_mode)) return core::Error(core::keys::not_a_file);
    if (!rules.regular_only && S_ISDIR(info.st_mode)) return core::Error(core::os_error_text(EISDIR));
    if (static_cast<std::uint64_t>(info.st_size) > rules.cap) return core::Error(rules.too_large);
    return std::nullopt;
  };
  struct stat info {};
  if (rules.regular_only) {
    if (::stat(path.c_str(), &info) != 0) return core::fail(core::os_error_text(errno));
    if (auto refused = refuse(info)) return std::unexpected(*refused);
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (rules.regular_only ? O_NONBLOCK : 0));
  if (fd < 0) return core::fail(core::os_error_text(errno));
  core::UniqueFd file(fd);
  if (::fstat(fd, &info) != 0) return core::fail(core::os_error_text(errno));
  if (auto refused = refuse(info)) return std::unexpected(*refused);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  // The file may grow after its size was read; the cap still holds.
  while (true) {
    // One byte past the cap is enough to tell a file that is too large.
    std::uint64_t left = rules.cap - bytes.size();
    std::size_t want = left < sizeof buffer ? static_cast<std::size_t>(left) + 1 : sizeof buffer;
    ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::fail(core::os_error_text(errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > rules.cap) return core::fail(rules.too_large);
  }
  return bytes;
}

}  // namespace

Expected<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  return read_capped(path, {max_bytes, fmt::format("file is larger than {} bytes", max_bytes), false});
}

core::Expected<std::string> read_file_capped(const std::filesystem::path& path, std::uint64_t cap,
                                             std::string_view too_large_key) {
  return read_capped(path, {cap, std::string(too_large_key), true});
}

std::string write_error_message(std::string_view path, int error_code) {
  if (error_code == EACCES || error_code == EPERM) {
    core::log("cannot write to {}", path);
    return core::keys::write_denied;
  }
  return fmt::format("Could not write {}: {}", path, core::os_error_text(error_code));
}

}  // namespace core
