#include "pdf/output_files.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include <fmt/format.h>

#include "core/uuid.hpp"
#include "pdf/utf8_text.hpp"

namespace pdf {
namespace fs = std::filesystem;

namespace {

fs::path folder_of(const fs::path& source) {
  fs::path parent = source.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

std::string stem_or(const fs::path& source, std::string_view fallback) {
  std::string stem = source.filename().empty() ? std::string() : source.stem().string();
  if (stem.empty() || !is_valid_utf8(stem)) return std::string(fallback);
  return stem;
}

// Moves `from` to `to` only when nothing is there. Returns 0 or the errno.
int move_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int code = errno;
  if (code != EINVAL && code != ENOSYS) return code;
  // File systems without RENAME_NOREPLACE: a hard link is just as exclusive.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

core::Expected<fs::path> output_folder_for(const fs::path& source, const std::optional<fs::path>& output_dir) {
  if (!output_dir) return folder_of(source);
  std::error_code error;
  fs::create_directories(*output_dir, error);
  if (error || !fs::is_directory(*output_dir)) {
    int code = error ? error.value() : ENOTDIR;
    return core::fail(fmt::format("Could not create {}. Choose another output folder in Settings. {}",
                                  output_dir->string(), core::os_error_text(code)));
  }
  return *output_dir;
}

std::string output_stem(const fs::path& source) { return stem_or(source, "output"); }

core::Expected<PendingFile> PendingFile::create(const fs::path& folder) {
  fs::path temp = folder / fmt::format(".kelto-{}.part", core::uuid_v4());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return core::fail(core::os_error_text(errno));
  std::FILE* stream = ::fdopen(fd, "wb");
  if (!stream) {
    int code = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return core::fail(core::os_error_text(code));
  }
  // Large writes go straight through; small objects are gathered.
  std::setvbuf(stream, nullptr, _IOFBF, 1 << 20);
  return PendingFile(folder, std::move(temp), stream);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_folder(std::move(other.m_folder)),
      m_temp(std::move(other.m_temp)),
      m_stream(std::exchange(other.m_stream, nullptr)),
      m_published(std::exchange(other.m_published, true)) {}

PendingFile::~PendingFile() {
  if (m_stream) std::fclose(m_stream);
  if (!m_published) ::unlink(m_temp.c_str());
}

core::Expected<void> PendingFile::write(std::string_view data) {
  if (std::fwrite(data.data(), 1, data.size(), m_stream) != data.size()) {
    return core::fail(core::os_error_text(errno));
  }
  return {};
}

core::Expected<void> PendingFile::finish() {
  std::FILE* stream = std::exchange(m_stream, nullptr);
  bool failed = std::fflush(stream) != 0 || std::ferror(stream);
  int code = errno;
  if (std::fclose(stream) != 0 && !failed) {
    failed = true;
    code = errno;
  }
  if (failed) return core::fail(core::os_error_text(code ? code : EIO));
  return {};
}

core::Expected<fs::path> PendingFile::publish_numbered(std::string_view base, std::string_view extension) {
  for (long n = 1; n <= INT_MAX; ++n) {
    std::string name = n == 1 ? fmt::format("{}.{}", base, extension) : fmt::format("{} {}.{}", base, n, extension);
    fs::path candidate = m_folder / name;
    int code = move_no_replace(m_temp, candidate);
    if (code == 0) {
      m_published = true;
      return candidate;
    }
    if (code != EEXIST) return core::fail(core::os_error_text(code));
  }
  return core::fail(core::os_error_text(EEXIST));
}

core::Expected<fs::path> PendingFile::publish_as(std::string_view name) {
  fs::path target = m_folder / std::string(name);
  if (int code = move_no_replace(m_temp, target); code != 0) return core::fail(core::os_error_text(code));
  m_published = true;
  return target;
}

core::Expected<fs::path> create_page_folder(const fs::path& pdf, const std::optional<fs::path>& output_dir) {
  fs::path base = output_dir ? *output_dir : folder_of(pdf);
  std::error_code error;
  fs::create_directories(base, error);
  if (error) return core::fail(core::os_error_text(error.value()));
  std::string stem = stem_or(pdf, "PDF");
  for (long n = 1; n <= INT_MAX; ++n) {
    fs::path candidate = base / (n == 1 ? fmt::format("{} pages", stem) : fmt::format("{} pages {}", stem, n));
    if (::mkdir(candidate.c_str(), 0755) == 0) return candidate;
    if (errno != EEXIST) return core::fail(core::os_error_text(errno));
  }
  return core::fail(core::os_error_text(EEXIST));
}

}  // namespace pdf
