/*
 * Opens a ZIP-packed binary workbook and turns its record streams into sheets of cells. open_xlsb
 * walks the workbook part once, pairs each listed sheet with its worksheet relationship and hands
 * the archive and the resulting list to an XlsbWorkbook. Later read_sheet calls open the matching
 * part and decode its cell records through a RecordStream. The shared strings are read on the
 * first such call, before any cell, because cells refer to them by index. Text cells of that kind
 * point into the string table, which the workbook and the returned sheets own together.
 */
#include "documents/spreadsheet/xlsb_reader.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>

#include "documents/spreadsheet/little_endian.hpp"
#include "documents/spreadsheet/ooxml_package.hpp"
#include "documents/spreadsheet/utf16.hpp"
#include "documents/spreadsheet/zip_archive.hpp"

namespace documents::spreadsheet {
namespace {

// [MS-XLSB] 2.3.2: the record types read here.
enum Record : std::uint32_t {
  kRowHdr = 0,
  kCellRk = 2,
  kCellError = 3,
  kCellBool = 4,
  kCellReal = 5,
  kCellSt = 6,
  kCellIsst = 7,
  kFmlaString = 8,
  kFmlaNum = 9,
  kFmlaBool = 10,
  kFmlaError = 11,
  kSstItem = 19,
  kCellRString = 62,
  kBundleSh = 156,
};

// Four size bytes of seven bits can declare up to 268,435,455 bytes, so next() compares the size
// with this limit before it allocates.
constexpr std::size_t kMaxRecordBytes = 64u << 20;

// Reads the records of one part in order, through a buffer.
class RecordStream {
 public:
  explicit RecordStream(ZipArchive::Entry entry) : m_entry(std::move(entry)) {}

  // False at the clean end of the part. Errors: a record cut short, or the archive's text.
  core::Expected<bool> next(std::uint32_t& type, std::string& data) {
    std::uint32_t value = 0;
    auto first = byte();
    if (!first) return std::unexpected(first.error());
    // Only here, before the first type byte, is the end of the part a normal end. An end met later
    // in the record goes to cut().
    if (**first < 0) return false;
    // The type is one or two bytes, the size one to four, seven bits each, low bits first.
    type = static_cast<std::uint32_t>(**first & 0x7F);
    // A set high bit means that a second byte follows. For example 0x9C 0x01 gives 0x1C + (1 << 7)
    // = 28 + 128 = 156, which is kBundleSh.
    if (**first & 0x80) {
      auto second = byte();
      if (!second) return std::unexpected(second.error());
      if (**second < 0) return cut();
      type |= static_cast<std::uint32_t>(**second & 0x7F) << 7;
    }
    // The first byte with a clear high bit ends the size: 0x80 0x02 gives 0 + (2 << 7) = 256. The
    // fourth byte ends it in either case.
    for (int i = 0; i < 4; ++i) {
      auto b = byte();
      if (!b) return std::unexpected(b.error());
      if (**b < 0) return cut();
      value |= static_cast<std::uint32_t>(**b & 0x7F) << (7 * i);
      if (!(**b & 0x80)) break;
    }
    if (value > kMaxRecordBytes) return core::fail(fmt::format("A record of {} is too large", m_entry.name()));
    data.resize(value);
    for (std::size_t i = 0; i < value;) {
      // A record may straddle buffer fills. With 100 bytes wanted and 30 buffered, the first pass
      // copies 30, then fill() runs and the next pass copies up to 70.
      if (m_at == m_end && !fill()) return cut();
      std::size_t take = std::min<std::size_t>(value - i, m_end - m_at);
      std::memcpy(data.data() + i, m_buffer + m_at, take);
      m_at += take;
      i += take;
    }
    if (m_error) return core::fail(*m_error);
    return true;
  }

 private:
  // A read failure noted by fill() takes precedence over the "cut short" text, so an archive error
  // is not reported as a truncated part.
  std::unexpected<core::Error> cut() {
    return core::fail(m_error.value_or(fmt::format("{} is cut short", m_entry.name())));
  }

  // Overwrites the whole buffer, so it may be called only when m_at has reached m_end. False means
  // either the end of the part or a failed read; m_error is set only for the latter, and callers
  // tell the two apart by it.
  bool fill() {
    auto n = m_entry.read(m_buffer, sizeof m_buffer);
    if (!n) {
      m_error = n.error().message;
      return false;
    }
    m_at = 0;
    m_end = *n;
    return *n > 0;
  }

  // The next byte, or -1 at the end of the part.
  core::Expected<std::optional<int>> byte() {
    if (m_at == m_end && !fill()) {
      if (m_error) return core::fail(*m_error);
      return std::optional<int>(-1);
    }
    // The cast keeps a 0xFF byte at 255. As a signed char it would become -1 and look like the end
    // of the part.
    return std::optional<int>(static_cast<unsigned char>(m_buffer[m_at++]));
  }

  ZipArchive::Entry m_entry;
  // The buffer lies inside the object, which makes a RecordStream larger than 64 KiB; the callers
  // create it on the heap.
  char m_buffer[1 << 16];
  std::size_t m_at = 0, m_end = 0;
  std::optional<std::string> m_error;
};

// XLWideString [MS-XLSB] 2.5.168 at `offset`: a 32-bit character count and UTF-16LE characters.
bool wide_string(std::string_view data, std::size_t& offset, std::string& out) {
  // On success `offset` stands just behind the string, so calls can be chained over consecutive
  // strings. On failure it may already have moved past the count.
  if (offset + 4 > data.size()) return false;
  std::uint32_t count = u32(data.data() + offset);
  offset += 4;
  // `out` is left untouched here, so a caller that passes a fresh string gets an empty one.
  if (count == 0xFFFFFFFF) return true;  // the nullable form's null
  // Dividing the remaining bytes avoids doubling an unchecked count, which could wrap in 32 bits:
  // 0x80000000 * 2 is 0. With 8 bytes left, 4 characters pass and 5 do not.
  if (count > (data.size() - offset) / 2) return false;
  out = utf16le_to_utf8(data.substr(offset, count * 2));
  offset += std::size_t{count} * 2;
  return true;
}

// Keeps the archive open for as long as it lives, since sheets are read on request and not when
// the workbook is opened.
class XlsbWorkbook : public Workbook {
 public:
  XlsbWorkbook(ZipArchive archive, std::vector<SheetEntry> sheets, std::string strings_part)
      : m_archive(std::move(archive)), m_sheets(std::move(sheets)), m_strings_part(std::move(strings_part)) {
    // Goes over the member because the parameter has already been moved from. Names and entries
    // keep the same order.
    for (const SheetEntry& sheet : m_sheets) m_names.push_back(sheet.name);
  }

  const std::vector<std::string>& sheet_names() const override { return m_names; }

  core::Expected<Sheet> read_sheet(std::string_view name) override {
    auto entry_of = find_sheet(m_sheets, name);
    if (!entry_of) return std::unexpected(entry_of.error());
    const auto* found = *entry_of;
    // Must succeed before the loop: the kCellIsst case dereferences m_strings, which is non-null
    // from here on even for a workbook without shared strings.
    if (auto loaded = load_strings(); !loaded) return std::unexpected(loaded.error());
    auto entry = m_archive.open_entry(found->part);
    if (!entry) return std::unexpected(entry.error());
    auto stream = std::make_unique<RecordStream>(std::move(*entry));
    Sheet sheet;
    // The sheet takes its own share of the table, so the pointers in its SharedText cells stay
    // valid after the workbook is destroyed.
    sheet.shared_strings = m_strings;
    // Cell records carry a column but no row, so the row of the last row header applies to the
    // cells that follow it.
    std::uint32_t row = 0, type = 0;
    std::string data;
    while (true) {
      auto more = stream->next(type, data);
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      if (type == kRowHdr) {
        if (data.size() >= 4) row = u32(data.data());
        continue;
      }
      if (type > kFmlaError && type != kCellRString) continue;
      // The length test also keeps `data.size() - 8` below from wrapping around.
      if (type < kCellRk || data.size() < 8) continue;
      // Every cell record opens with the Cell structure: a column and a style (8 bytes).
      std::uint32_t col = u32(data.data());
      const char* value = data.data() + 8;
      std::size_t left = data.size() - 8;
      CellValue cell;
      switch (type) {
        case kCellRk:
          // Inside the switch, `continue` goes on with the next record, so a fixed-size value that
          // is too short drops just that cell. A damaged text cell fails the whole read instead.
          if (left < 4) continue;
          cell = rk_value(u32(value));
          break;
        // A formula record holds its stored result where the plain cell holds its value, so both
        // share one branch. The bytes after the result are not read.
        case kCellError:
        case kFmlaError:
          if (left < 1) continue;
          cell = error_value(static_cast<std::uint8_t>(value[0]));
          break;
        case kCellBool:
        case kFmlaBool:
          if (left < 1) continue;
          cell = value[0] != 0;
          break;
        case kCellReal:
        case kFmlaNum:
          if (left < 8) continue;
          cell = f64(value);
          break;
        case kCellSt:
        case kFmlaString: {
          // Counted from the start of the record, not from `value`, because wide_string gets all
          // of `data`.
          std::size_t offset = 8;
          std::string text;
          if (!wide_string(data, offset, text))
            return core::fail(fmt::format("A text cell of {} is cut short", found->part));
          cell = std::move(text);
          break;
        }
        case kCellRString: {
          // RichStr: a flag byte, then the string.
          std::size_t offset = 9;
          std::string text;
          if (!wide_string(data, offset, text))
            return core::fail(fmt::format("A text cell of {} is cut short", found->part));
          cell = std::move(text);
          break;
        }
        case kCellIsst: {
          if (left < 4) continue;
          std::uint32_t index = u32(value);
          // With no shared strings the table is empty, so index 0 is refused as well.
          if (index >= m_strings->size()) return core::fail("A cell names a shared string that does not exist");
          // Taking the address is sound because the vector is const once loaded and its elements
          // never move.
          cell = SharedText{&(*m_strings)[index]};
          break;
        }
        default:
          continue;
      }
      sheet.cells.push_back({row, col, std::move(cell)});
    }
    return sheet;
  }

 private:
  // Caches success only. After a failure m_strings is still null, so the next read_sheet tries
  // again from an empty vector.
  core::Expected<void> load_strings() {
    if (m_strings) return {};
    std::vector<std::string> strings;
    if (auto read = read_strings(strings); !read) return read;
    m_strings = std::make_shared<const std::vector<std::string>>(std::move(strings));
    return {};
  }

  core::Expected<void> read_strings(std::vector<std::string>& strings) {
    // A workbook without this part is valid and yields an empty table.
    if (m_strings_part.empty() || !m_archive.contains(m_strings_part)) return {};
    auto entry = m_archive.open_entry(m_strings_part);
    if (!entry) return std::unexpected(entry.error());
    auto stream = std::make_unique<RecordStream>(std::move(*entry));
    std::uint32_t type = 0;
    std::string data;
    while (true) {
      auto more = stream->next(type, data);
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
      if (type != kSstItem) continue;
      // RichStr [MS-XLSB] 2.5.122: a flag byte, the text; runs and phonetic text follow and are left.
      std::size_t offset = 1;
      std::string text;
      if (!wide_string(data, offset, text))
        return core::fail(fmt::format("A shared string of {} is cut short", m_strings_part));
      // An empty text is added too, since cells name a string by its position and a gap would
      // shift the later ones.
      strings.push_back(std::move(text));
    }
  }

  ZipArchive m_archive;
  std::vector<SheetEntry> m_sheets;
  std::vector<std::string> m_names;
  std::string m_strings_part;
  // Null until load_strings has succeeded; the null state is what marks the table as not loaded.
  SharedStrings m_strings;
};

}  // namespace

core::Expected<std::unique_ptr<Workbook>> open_xlsb(const std::filesystem::path& path) {
  auto archive = ZipArchive::open(path);
  if (!archive) return std::unexpected(archive.error());
  std::string workbook_part = find_office_document(*archive);
  // The customary location, tried when the package does not name its main part.
  if (workbook_part.empty()) workbook_part = "xl/workbook.bin";
  // The extension separates binary from XML workbooks, which use the same kind of ZIP package.
  if (!workbook_part.ends_with(".bin") || !archive->contains(workbook_part))
    return core::fail(std::string(kCannotDetectFormat));
  auto relationships = read_relationships(*archive, workbook_part);
  if (!relationships) return std::unexpected(relationships.error());

  auto entry = archive->open_entry(workbook_part);
  if (!entry) return std::unexpected(entry.error());
  auto stream = std::make_unique<RecordStream>(std::move(*entry));
  std::vector<SheetEntry> sheets;
  std::uint32_t type = 0;
  std::string data;
  while (true) {
    auto more = stream->next(type, data);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    if (type != kBundleSh) continue;
    // BrtBundleSh: hsState, iTabID, strRelID (nullable), strName.
    std::size_t offset = 8;
    std::string id, name;
    // The order of the two calls matters: the first moves `offset` past the relationship id to
    // where the name begins.
    if (!wide_string(data, offset, id) || !wide_string(data, offset, name))
      return core::fail(fmt::format("A sheet entry of {} is cut short", workbook_part));
    for (const Relationship& relationship : *relationships) {
      // A listed sheet that matches no worksheet relationship is left out and so never shows up in
      // sheet_names().
      if (relationship.id == id && has_type(relationship, "worksheet")) {
        sheets.push_back({std::move(name), relationship.target});
        // The name has been moved out by now, so the search must stop at the first match.
        break;
      }
    }
  }
  std::string strings_part;
  for (const Relationship& relationship : *relationships) {
    // Stays empty when there is no such relationship, which read_strings takes as a workbook
    // without shared strings. If there are several, the last one is used.
    if (has_type(relationship, "sharedStrings")) strings_part = relationship.target;
  }
  return std::make_unique<XlsbWorkbook>(std::move(*archive), std::move(sheets), std::move(strings_part));
}

}  // namespace documents::spreadsheet
