#include "core/file_io.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "core/file_write.hpp"

namespace core {

core::Expected<std::string> read_file_capped(const std::filesystem::path& path, std::uint64_t cap,
                                             std::string_view too_large_key) {
  auto refuse = [&](const struct stat& info) -> std::optional<core::Error> {
    if (!S_ISREG(info.st_mode)) return core::Error("errNotAFile");
    if (static_cast<std::uint64_t>(info.st_size) > cap) return core::Error(std::string(too_large_key));
    return std::nullopt;
  };
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return core::fail(core::os_error_text(errno));
  if (auto refused = refuse(info)) return std::unexpected(*refused);
  // Non-blocking, so that a file swapped for a pipe in between cannot hang the read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return core::fail(core::os_error_text(errno));
  core::UniqueFd file(fd);
  if (::fstat(fd, &info) != 0) return core::fail(core::os_error_text(errno));
  if (auto refused = refuse(info)) return std::unexpected(*refused);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (bytes.size() <= cap) {
    std::uint64_t room = cap + 1 - bytes.size();
    ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof buffer)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::fail(core::os_error_text(errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (bytes.size() > cap) return core::fail(std::string(too_large_key));
  return bytes;
}

std::string write_error_message(std::string_view path, int error_code) {
  if (error_code == EACCES || error_code == EPERM) {
    std::fprintf(stderr, "cannot write to %.*s\n", static_cast<int>(path.size()), path.data());
    return "errWriteDenied";
  }
  return fmt::format("Could not write {}: {}", path, core::os_error_text(error_code));
}

}  // namespace core
