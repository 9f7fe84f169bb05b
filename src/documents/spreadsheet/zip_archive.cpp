/*
 * Wraps libzip handles so that archives and entries close themselves. An archive is opened once,
 * then its entries are found by exact name and read in pieces or whole. An Entry reads through the
 * archive it came from, so the archive must outlive it.
 */
#include "documents/spreadsheet/zip_archive.hpp"

#include <fmt/format.h>

#include <utility>

namespace documents::spreadsheet {

core::Expected<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    // This one code gets a fixed sentence; other failures pass on libzip's text, copied into a
    // string before zip_error_fini releases it.
    if (code == ZIP_ER_NOZIP) return core::fail(std::string("Cannot detect file format"));
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return core::fail(text);
  }
  return ZipArchive(archive);
}

// The source is left with null, which its destructor skips, so the handle is closed once.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept : m_archive(std::exchange(other.m_archive, nullptr)) {}

ZipArchive::~ZipArchive() {
  // Discarding closes the archive without writing anything back.
  if (m_archive) zip_discard(m_archive);
}

bool ZipArchive::contains(std::string_view name) const {
  return zip_name_locate(m_archive, std::string(name).c_str(), 0) >= 0;
}

std::uint64_t ZipArchive::declared_size(std::string_view name) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The `valid` bits tell which fields libzip filled in; without the size bit `stat.size` means
  // nothing.
  if (zip_stat(m_archive, std::string(name).c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return 0;
  return stat.size;
}

ZipArchive::Entry::Entry(Entry&& other) noexcept
    : m_file(std::exchange(other.m_file, nullptr)), m_name(std::move(other.m_name)) {}

ZipArchive::Entry::~Entry() {
  if (m_file) zip_fclose(m_file);
}

core::Expected<std::size_t> ZipArchive::Entry::read(char* buffer, std::size_t size) {
  zip_int64_t n = zip_fread(m_file, buffer, size);
  if (n < 0) return core::fail(fmt::format("Could not read {}: {}", m_name, zip_file_strerror(m_file)));
  return static_cast<std::size_t>(n);
}

core::Expected<ZipArchive::Entry> ZipArchive::open_entry(std::string_view name) const {
  std::string text(name);
  // Looking the name up first keeps a missing entry apart from one that exists but cannot be
  // opened.
  zip_int64_t index = zip_name_locate(m_archive, text.c_str(), 0);
  if (index < 0) return core::fail(fmt::format("Missing {} in the archive", name));
  zip_file_t* file = zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0);
  if (!file) return core::fail(fmt::format("Could not read {}: {}", name, zip_strerror(m_archive)));
  return Entry(file, text);
}

core::Expected<std::string> ZipArchive::read_entry(std::string_view name, std::size_t max_bytes) const {
  auto entry = open_entry(name);
  if (!entry) return std::unexpected(entry.error());
  std::string out;
  char buffer[65536];
  while (true) {
    auto n = entry->read(buffer, sizeof buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    // Counts the bytes actually unpacked, not the declared size, and checks before appending. With
    // a limit of 100000 and full reads, the second one makes 131072 and is refused; exactly 100000
    // bytes would pass.
    if (out.size() + *n > max_bytes) return core::fail(fmt::format("{} is larger than {} bytes", name, max_bytes));
    out.append(buffer, *n);
  }
  return out;
}

}  // namespace documents::spreadsheet
