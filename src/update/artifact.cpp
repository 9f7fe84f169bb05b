/*
 * Decides whether a name may serve for an update artifact and whether a file on disk is the
 * expected one. The name test works on the text alone and touches no file. The file test compares
 * type, identity and size before it reads any content, then hashes through the descriptor it has
 * checked, so the path is not looked up again. Both hashing entry points share sha256_of, which
 * leaves opening and closing to its caller.
 */
#include "update/artifact.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "core/encoding.hpp"
#include "core/file_write.hpp"
#include "core/utf8_text.hpp"

namespace update {
namespace {

constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kHashBlock = 128 * 1024;

bool is_name_byte(char c) {
  // Spelled-out ranges do not depend on the locale and refuse the bytes of non-ASCII characters.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool is_device_name(std::string_view stem) {
  std::string upper(stem);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  // Exactly one digit from 1 to 9 must follow: "com1" is caught after upper-casing, while "COM0"
  // and "COM10" pass.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

// Hashes from the descriptor's current position to the end and leaves it there, so a second call
// on the same descriptor would need a rewind first.
core::Expected<std::string> sha256_of(int fd) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return core::fail("SHA-256 is not available");
  }
  std::vector<std::uint8_t> block(kHashBlock);
  while (true) {
    ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return core::fail(core::os_error_text(errno));
    }
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(got));
  }
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    return core::fail("SHA-256 is not available");
  }
  return core::hex_encode(digest);
}

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> is_safe_artifact_name(std::string_view name) {
  // Only this test stops an empty name; the byte loop below would find nothing in it to refuse.
  if (name.empty() || core::trim_white_space(name) != name) return std::nullopt;
  if (name == "." || name == "..") return std::nullopt;
  if (name.size() > kMaxNameBytes) return std::nullopt;
  if (name.ends_with('.')) return std::nullopt;
  for (char c : name) {
    if (!is_name_byte(c)) return std::nullopt;
  }
  // The stem ends at the first dot, so "nul.tar.gz" is refused for "nul" and "console.txt" passes.
  // Without a dot, find gives npos and substr takes the whole name.
  if (is_device_name(name.substr(0, name.find('.')))) return std::nullopt;
  return std::string(name);
}

core::Expected<void> verify_downloaded_update(const std::filesystem::path& path, std::uint64_t size,
                                              std::string_view sha256) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return core::fail(core::os_error_text(errno));
  // Anything but a regular file is refused: a link may point anywhere, and a pipe or a device
  // would never end.
  if (!S_ISREG(named.st_mode)) return core::fail("The downloaded update is not a regular file.");
  if (static_cast<std::uint64_t>(named.st_size) != size) {
    return core::fail(fmt::format("The downloaded update changed size: expected {} bytes, found {}.", size,
                                  static_cast<std::uint64_t>(named.st_size)));
  }
  // The file that is hashed must be the one just examined, not something put in its place since.
  core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) {
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path has become a link since
    // the lstat; O_NONBLOCK keeps open from waiting on a pipe put there.
    if (errno == ELOOP) return core::fail("The downloaded update is not a regular file.");
    return core::fail(core::os_error_text(errno));
  }
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return core::fail(core::os_error_text(errno));
  // Device and inode together identify a file, so another one moved to the same path is refused
  // even if its size matches.
  if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    return core::fail("The downloaded update is not a regular file.");
  }
  if (static_cast<std::uint64_t>(opened.st_size) != size) {
    return core::fail(fmt::format("The downloaded update changed size: expected {} bytes, found {}.", size,
                                  static_cast<std::uint64_t>(opened.st_size)));
  }
  auto digest = sha256_of(file.get());
  if (!digest) return std::unexpected(digest.error());
  if (!same_text_ignoring_case(*digest, sha256)) {
    return core::fail(
        fmt::format("The downloaded update changed after verification: expected {}, found {}.", sha256, *digest));
  }
  return {};
}

// Follows links and checks neither type nor size, unlike verify_downloaded_update.
core::Expected<std::string> sha256_file_hex(const std::filesystem::path& path) {
  core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return core::fail(core::os_error_text(errno));
  return sha256_of(file.get());
}

}  // namespace update
