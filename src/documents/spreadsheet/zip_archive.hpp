#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace documents::spreadsheet {

// A ZIP archive opened for reading; entries are read by name and their CRC-32 is checked when an
// entry has been read to its end.
class ZipArchive {
 public:
  // Error: "Cannot detect file format" for a file that is no ZIP archive, else libzip's text.
  static core::Expected<ZipArchive> open(const std::filesystem::path& path);

  ZipArchive(ZipArchive&& other) noexcept;
  ZipArchive& operator=(ZipArchive&&) = delete;
  ~ZipArchive();

  bool contains(std::string_view name) const;
  // The uncompressed size the archive declares for the entry (0 when unknown); only a hint.
  std::uint64_t declared_size(std::string_view name) const;

  // An entry read piece by piece.
  class Entry {
   public:
    Entry(Entry&& other) noexcept;
    Entry& operator=(Entry&&) = delete;
    ~Entry();
    // Up to `size` bytes into `buffer`; 0 at the end. Error: libzip's text with the entry's name.
    core::Expected<std::size_t> read(char* buffer, std::size_t size);
    const std::string& name() const { return m_name; }

   private:
    friend class ZipArchive;
    Entry(zip_file_t* file, std::string name) : m_file(file), m_name(std::move(name)) {}
    zip_file_t* m_file;
    std::string m_name;
  };

  // Error: "Missing {name} in the archive", or libzip's text.
  core::Expected<Entry> open_entry(std::string_view name) const;
  // The whole entry; one larger than `max_bytes` is refused.
  core::Expected<std::string> read_entry(std::string_view name, std::size_t max_bytes) const;

 private:
  explicit ZipArchive(zip_t* archive) : m_archive(archive) {}
  zip_t* m_archive;
};

}  // namespace documents::spreadsheet
