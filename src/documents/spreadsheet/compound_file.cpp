/*
 * Opens a compound file from memory and reads its streams by following chains of sector numbers.
 * parse builds the tables in the order they depend on each other: the FAT from the header, the
 * directory through the FAT, then the mini FAT and mini stream, both read as ordinary chains.
 * read_stream looks a name up in the directory and has read_chain gather the bytes from whole
 * sectors or from 64-byte mini sectors, depending on the stream's size.
 */
#include "documents/spreadsheet/compound_file.hpp"

#include <fmt/format.h>

#include <cstring>
#include <optional>

#include "documents/spreadsheet/little_endian.hpp"
#include "documents/spreadsheet/utf16.hpp"

namespace documents::spreadsheet {
namespace {

// [MS-CFB] 2.1: special sector numbers.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;

std::unexpected<core::Error> broken(std::string_view what) {
  return core::fail(fmt::format("The compound file is damaged: {}", what));
}

}  // namespace

const char* CompoundFile::sector(std::uint32_t index) const {
  // The header fills the place of one sector, so sector 0 starts one sector into the file: with
  // 512-byte sectors, index 2 starts at 1536. The sum is 64-bit so that a large index cannot wrap
  // round to a valid offset, and a sector cut off by the end of the file gives null.
  std::uint64_t offset = (static_cast<std::uint64_t>(index) + 1) * m_sector_size;
  if (index > kMaxRegularSector || offset + m_sector_size > m_data.size()) return nullptr;
  return m_data.data() + offset;
}

// Appends whole units until size is reached, then cuts the excess: 1000 bytes from 512-byte
// sectors take two sectors and drop 24 bytes. A size of 0 gives an empty string without looking at
// start. The table must match the unit: the mini FAT for mini sectors, the FAT otherwise.
core::Expected<std::string> CompoundFile::read_chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                                     std::uint64_t size, bool mini) const {
  std::size_t unit = mini ? 64 : m_sector_size;
  std::string out;
  std::uint32_t at = start;
  // A chain can never be longer than the table; a longer one loops.
  for (std::size_t steps = 0; out.size() < size; ++steps) {
    // Checked before the sector is read and before table[at] is used below, since the number comes
    // from the file.
    if (at == kEndOfChain || at >= table.size() || steps > table.size()) return broken("a sector chain ends early");
    if (mini) {
      std::uint64_t offset = static_cast<std::uint64_t>(at) * 64;
      if (offset + 64 > m_mini_stream.size()) return broken("a mini sector lies outside the mini stream");
      out.append(m_mini_stream, offset, 64);
    } else {
      const char* data = sector(at);
      if (!data) return broken("a sector lies outside the file");
      out.append(data, unit);
    }
    at = table[at];
  }
  out.resize(size);
  return out;
}

core::Expected<CompoundFile> CompoundFile::parse(std::string data) {
  static constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (data.size() < 512 || std::memcmp(data.data(), kSignature, 8) != 0)
    return core::fail(std::string("Cannot detect file format"));
  CompoundFile file;
  const char* header = data.data();
  std::uint16_t shift = u16(header + 30);
  if (shift != 9 && shift != 12) return broken("unknown sector size");
  file.m_sector_size = std::size_t{1} << shift;
  file.m_mini_cutoff = u32(header + 56);
  std::uint32_t fat_sectors = u32(header + 44);
  std::uint32_t first_directory = u32(header + 48);
  std::uint32_t first_mini_fat = u32(header + 60);
  std::uint32_t mini_fat_sectors = u32(header + 64);
  std::uint32_t first_difat = u32(header + 68);
  std::uint32_t difat_sectors = u32(header + 72);
  // header points into data, so every header field has to be read before this move.
  file.m_data = std::move(data);

  std::size_t total_sectors = file.m_data.size() / file.m_sector_size;
  if (fat_sectors > total_sectors) return broken("more FAT sectors than the file holds");

  // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
  std::vector<std::uint32_t> fat_locations;
  for (std::size_t i = 0; i < 109 && fat_locations.size() < fat_sectors; ++i) {
    fat_locations.push_back(u32(file.m_data.data() + 76 + i * 4));
  }
  std::uint32_t difat = first_difat;
  std::size_t per_sector = file.m_sector_size / 4;
  // The bound on n by total_sectors ends a DIFAT chain that loops.
  for (std::uint32_t n = 0; fat_locations.size() < fat_sectors && n < difat_sectors && n <= total_sectors; ++n) {
    const char* data = file.sector(difat);
    if (!data) return broken("a DIFAT sector lies outside the file");
    // The last slot of a DIFAT sector links to the next one, so a 512-byte sector gives 127
    // locations, not 128.
    for (std::size_t i = 0; i + 1 < per_sector && fat_locations.size() < fat_sectors; ++i) {
      fat_locations.push_back(u32(data + i * 4));
    }
    difat = u32(data + (per_sector - 1) * 4);
  }
  if (fat_locations.size() < fat_sectors) return broken("the FAT is incomplete");
  for (std::uint32_t location : fat_locations) {
    const char* data = file.sector(location);
    if (!data) return broken("a FAT sector lies outside the file");
    // Sectors are appended in the order of their locations, because an entry's position in m_fat
    // is the number of the sector it describes.
    for (std::size_t i = 0; i < per_sector; ++i) file.m_fat.push_back(u32(data + i * 4));
  }

  // The directory: a chain of 128-byte entries; its size is only known from the chain.
  std::string directory;
  std::uint32_t at = first_directory;
  for (std::size_t steps = 0; at != kEndOfChain; ++steps) {
    if (at >= file.m_fat.size() || steps > file.m_fat.size()) return broken("the directory chain is broken");
    const char* data = file.sector(at);
    if (!data) return broken("a directory sector lies outside the file");
    directory.append(data, file.m_sector_size);
    at = file.m_fat[at];
  }
  for (std::size_t offset = 0; offset + 128 <= directory.size(); offset += 128) {
    const char* entry = directory.data() + offset;
    Entry parsed;
    std::uint16_t name_bytes = u16(entry + 64);
    if (name_bytes > 64) name_bytes = 64;
    // The stored length counts the terminator: a name of 8 letters has 18 bytes, so 9 units less 1
    // leaves 8.
    std::size_t units = name_bytes >= 2 ? name_bytes / 2 - 1 : 0;  // without the terminating null
    parsed.name = utf16le_to_utf8(std::string_view(entry, units * 2));
    parsed.type = static_cast<std::uint8_t>(entry[66]);
    parsed.start = u32(entry + 116);
    parsed.size = u32(entry + 120);
    // Version 3 files (512-byte sectors) may leave garbage in the high half of the size.
    if (file.m_sector_size == 4096) parsed.size |= static_cast<std::uint64_t>(u32(entry + 124)) << 32;
    file.m_entries.push_back(std::move(parsed));
  }
  if (file.m_entries.empty() || file.m_entries[0].type != 5) return broken("no root entry");

  // The mini FAT and the mini stream, which the root entry holds.
  if (mini_fat_sectors > 0 && first_mini_fat != kEndOfChain && first_mini_fat != kFreeSector) {
    auto mini_fat = file.read_chain(file.m_fat, first_mini_fat,
                                    static_cast<std::uint64_t>(mini_fat_sectors) * file.m_sector_size, false);
    if (!mini_fat) return std::unexpected(mini_fat.error());
    for (std::size_t i = 0; i + 4 <= mini_fat->size(); i += 4) file.m_mini_fat.push_back(u32(mini_fat->data() + i));
  }
  // The root entry's start and size describe the mini stream, which lies in ordinary sectors and
  // so is read through the FAT.
  const Entry& root = file.m_entries[0];
  if (root.size > 0) {
    if (root.size > file.m_data.size()) return broken("the mini stream is larger than the file");
    auto mini_stream = file.read_chain(file.m_fat, root.start, root.size, false);
    if (!mini_stream) return std::unexpected(mini_stream.error());
    file.m_mini_stream = std::move(*mini_stream);
  }
  return file;
}

core::Expected<std::optional<std::string>> CompoundFile::read_stream(std::string_view name) const {
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x | 0x20);
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y | 0x20);
      if (x != y) return false;
    }
    return true;
  };
  // Entry 0 is the root. The rest are searched as one flat list, whatever storage they belong to,
  // and the first match wins.
  for (std::size_t i = 1; i < m_entries.size(); ++i) {
    const Entry& entry = m_entries[i];
    if (entry.type != 2 || !same(entry.name, name)) continue;
    if (entry.size > m_data.size()) return broken("a stream is larger than the file");
    // With a cutoff of 4096, a stream of 4095 bytes lies in mini sectors and one of 4096 in
    // ordinary sectors.
    bool mini = entry.size < m_mini_cutoff;
    auto data = read_chain(mini ? m_mini_fat : m_fat, entry.start, entry.size, mini);
    if (!data) return std::unexpected(data.error());
    return std::optional<std::string>(std::move(*data));
  }
  return std::optional<std::string>();
}

}  // namespace documents::spreadsheet
