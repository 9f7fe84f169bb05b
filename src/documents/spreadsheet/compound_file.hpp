#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace documents::spreadsheet {

// A compound file (the container of XLS, DOC and PPT) held in memory: its directory, FAT and mini
// FAT, from which streams are read by name.
class CompoundFile {
 public:
  // Error: "Cannot detect file format" without the signature, else a text naming the fault.
  static core::Expected<CompoundFile> parse(std::string data);

  // The stream of that name (compared without regard to ASCII case), none when there is no such
  // stream. Error: a broken sector chain.
  core::Expected<std::optional<std::string>> read_stream(std::string_view name) const;

 private:
  struct Entry {
    std::string name;  // UTF-8
    std::uint8_t type = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };

  CompoundFile() = default;
  core::Expected<std::string> read_chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                         std::uint64_t size, bool mini) const;
  const char* sector(std::uint32_t index) const;

  std::string m_data;
  std::size_t m_sector_size = 512;
  std::size_t m_mini_cutoff = 4096;
  std::vector<std::uint32_t> m_fat;
  std::vector<std::uint32_t> m_mini_fat;
  std::vector<Entry> m_entries;
  std::string m_mini_stream;
};

}  // namespace documents::spreadsheet
