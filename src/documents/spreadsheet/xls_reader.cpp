/*
 * Reads BIFF8 workbooks out of a compound file. Opening walks the global records of the "Workbook"
 * stream up to EOF and collects the worksheets' names and offsets and the shared strings; the
 * cells are decoded only when a sheet is read, by a new walk from its offset. Records and cursors
 * hold views into the stream, not copies, so the stream must stay alive and unmoved during a walk.
 */
#include "documents/spreadsheet/xls_reader.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <limits>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "documents/spreadsheet/compound_file.hpp"
#include "documents/spreadsheet/little_endian.hpp"
#include "documents/spreadsheet/utf16.hpp"

namespace documents::spreadsheet {
namespace {

// [MS-XLS] 2.3: the record types read here.
enum Record : std::uint16_t {
  // These are compared with the raw type field of a record; the walks pass over types that are not
  // listed.
  kFormula = 0x0006,
  kEof = 0x000A,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kBof = 0x0809,
};

std::unexpected<core::Error> damaged(std::string_view what) {
  return core::fail(fmt::format("The workbook is damaged: {}", what));
}

// One record with the CONTINUE records that follow it, read as one sequence of bytes, except that a
// string's characters that run into a CONTINUE record start there with a fresh flag byte.
class RecordCursor {
 public:
  void add(std::string_view segment) { m_segments.push_back(segment); }

  // Copies `n` bytes across as many segments as needed, or just moves on when `out` is null. On
  // failure the cursor has advanced and `out` may be partly filled, so callers give up.
  bool read(void* out, std::size_t n) {
    auto* bytes = static_cast<char*>(out);
    while (n > 0) {
      if (!settle()) return false;
      std::string_view segment = m_segments[m_index];
      std::size_t take = std::min(n, segment.size() - m_offset);
      if (bytes) {
        std::memcpy(bytes, segment.data() + m_offset, take);
        bytes += take;
      }
      m_offset += take;
      n -= take;
    }
    return true;
  }
  bool skip(std::size_t n) { return read(nullptr, n); }
  bool u8(std::uint8_t& v) { return read(&v, 1); }
  bool u16le(std::uint16_t& v) {
    // Going through a buffer lets a number straddle two records.
    char b[2];
    if (!read(b, 2)) return false;
    v = u16(b);
    return true;
  }
  bool u32le(std::uint32_t& v) {
    char b[4];
    if (!read(b, 4)) return false;
    v = u32(b);
    return true;
  }

  // `count` characters, one or two bytes each as `high_byte` says, appended to `out` as UTF-8.
  bool chars(std::size_t count, bool high_byte, std::string& out) {
    std::string units;
    while (count > 0) {
      // settle() would lose the flag byte, so the boundary is handled here. It also applies when
      // the string's header ends a segment exactly and no character has been read yet.
      if (m_offset == m_segments[m_index].size()) {
        if (m_index + 1 >= m_segments.size()) return false;
        ++m_index;
        m_offset = 0;
        std::uint8_t flags = 0;
        if (!u8(flags)) return false;
        // The units gathered so far have the old width, so they are converted before it changes.
        // Of 10 characters, 6 may end one record as single bytes and 4 follow as 8 bytes.
        flush(units, high_byte, out);
        high_byte = flags & 0x01;
      }
      std::string_view segment = m_segments[m_index];
      std::size_t width = high_byte ? 2 : 1;
      std::size_t fit = std::min(count, (segment.size() - m_offset) / width);
      // One byte left at two bytes a character gives 0; without this return the loop would never
      // end.
      if (fit == 0) return false;  // a character cut in two
      units.append(segment.data() + m_offset, fit * width);
      m_offset += fit * width;
      count -= fit;
    }
    flush(units, high_byte, out);
    return true;
  }

  // XLUnicodeRichExtendedString [MS-XLS] 2.5.293, as in the SST.
  bool rich_string(std::string& out) {
    std::uint16_t count = 0;
    std::uint8_t flags = 0;
    if (!u16le(count) || !u8(flags)) return false;
    std::uint16_t runs = 0;
    std::uint32_t extended = 0;
    // The optional counts stand before the characters in this order, but the data they measure
    // comes after them.
    if ((flags & 0x08) && !u16le(runs)) return false;
    if ((flags & 0x04) && !u32le(extended)) return false;
    if (!chars(count, flags & 0x01, out)) return false;
    // Formatting runs take 4 bytes each, so 3 runs skip 12. Strings follow one another without
    // gaps, and a wrong skip would garble each later one.
    return skip(static_cast<std::size_t>(runs) * 4) && skip(extended);
  }

  // XLUnicodeString [MS-XLS] 2.5.294: a 16-bit count, a flag byte, the characters.
  bool unicode_string(std::string& out) {
    std::uint16_t count = 0;
    std::uint8_t flags = 0;
    return u16le(count) && u8(flags) && chars(count, flags & 0x01, out);
  }

 private:
  // Steps over used-up and empty segments to the next unread byte. It is called only while bytes
  // are wanted, so a skip of 0 succeeds even at the very end.
  bool settle() {
    while (m_index < m_segments.size() && m_offset == m_segments[m_index].size()) {
      if (m_index + 1 >= m_segments.size()) return false;
      ++m_index;
      m_offset = 0;
    }
    return m_index < m_segments.size();
  }
  static void flush(std::string& units, bool high_byte, std::string& out) {
    out += high_byte ? utf16le_to_utf8(units) : latin1_to_utf8(units);
    units.clear();
  }

  std::vector<std::string_view> m_segments;
  std::size_t m_index = 0, m_offset = 0;
};

struct RecordView {
  std::uint16_t type;
  std::string_view data;
};

// Walks the records of a substream from `offset`.
class Records {
 public:
  Records(std::string_view stream, std::size_t offset) : m_stream(stream), m_offset(offset) {}
  // False at the end of the stream; a record cut short is the end too.
  bool next(RecordView& record) {
    // A record is a 16-bit type, a 16-bit length and that many bytes. The offset moves only on
    // success, and a start beyond the stream simply gives false.
    if (m_offset + 4 > m_stream.size()) return false;
    std::uint16_t type = u16(m_stream.data() + m_offset);
    std::uint16_t length = u16(m_stream.data() + m_offset + 2);
    if (m_offset + 4 + length > m_stream.size()) return false;
    record = {type, m_stream.substr(m_offset + 4, length)};
    m_offset += 4 + length;
    return true;
  }
  // The record with the CONTINUE records right after it.
  RecordCursor continued(const RecordView& record) {
    // Must be called right after next() returned `record`, because it goes on from the current
    // offset.
    RecordCursor cursor;
    cursor.add(record.data);
    RecordView following;
    while (true) {
      std::size_t before = m_offset;
      if (!next(following)) break;
      if (following.type != kContinue) {
        // Steps back so that the next call of next() returns this record again.
        m_offset = before;
        break;
      }
      cursor.add(following.data);
    }
    return cursor;
  }

 private:
  std::string_view m_stream;
  std::size_t m_offset;
};

struct SheetRecord {
  std::string name;
  std::uint32_t offset;
};

// Owns the stream and the sheets' offsets, so sheets can be read in any order and more than once.
class XlsWorkbook : public Workbook {
 public:
  XlsWorkbook(std::string stream, std::vector<SheetRecord> sheets, std::vector<std::string> strings)
      : m_stream(std::move(stream)),
        m_sheets(std::move(sheets)),
        m_strings(std::make_shared<const std::vector<std::string>>(std::move(strings))) {
    // Reads the member, as the parameter has been moved from. The names are kept apart because
    // sheet_names() returns a reference to a vector of strings.
    for (const SheetRecord& sheet : m_sheets) m_names.push_back(sheet.name);
  }

  const std::vector<std::string>& sheet_names() const override { return m_names; }

  core::Expected<Sheet> read_sheet(std::string_view name) override {
    auto entry_of = find_sheet(m_sheets, name);
    if (!entry_of) return std::unexpected(entry_of.error());
    const auto* found = *entry_of;
    Records records(m_stream, found->offset);
    RecordView record;
    if (!records.next(record) || record.type != kBof) return damaged("a worksheet does not start with BOF");
    Sheet sheet;
    // Shared ownership keeps the strings alive for the cells that point at them, even after the
    // workbook is gone.
    sheet.shared_strings = m_strings;
    // A formula whose text result follows in a STRING record.
    bool pending_string = false;
    std::uint32_t pending_row = 0, pending_col = 0;
    auto put = [&](const char* data, CellValue value) {
      // Row and column are the first four bytes of a cell record; each case checks the length
      // before it gets here.
      sheet.cells.push_back({u16(data), u16(data + 2), std::move(value)});
    };
    while (records.next(record)) {
      const char* d = record.data.data();
      std::size_t n = record.data.size();
      switch (record.type) {
        case kEof:
          return sheet;
        case kBof: {
          // An embedded substream (a chart on the sheet) runs to its own EOF.
          int depth = 1;
          // Counting from 1 lets BOF and EOF pairs nest, and the chart's own EOF does not end the
          // worksheet.
          while (depth > 0 && records.next(record)) {
            if (record.type == kBof) ++depth;
            if (record.type == kEof) --depth;
          }
          break;
        }
        case kLabelSst:
          if (n >= 10) {
            std::uint32_t index = u32(d + 6);
            // The cell stores the address of the string, so the index must be checked first.
            if (index >= m_strings->size()) return damaged("a cell names a shared string that does not exist");
            put(d, SharedText{&(*m_strings)[index]});
          }
          break;
        case kLabel:
        case kRString: {
          if (n < 6) break;
          RecordCursor cursor = records.continued(record);
          std::string text;
          // The six bytes are the row, the column and a 16-bit field not used here. `d` stays
          // valid because it points into the stream, not into the cursor.
          if (!cursor.skip(6) || !cursor.unicode_string(text)) return damaged("a text cell is cut short");
          put(d, std::move(text));
          break;
        }
        case kNumber:
          if (n >= 14) put(d, f64(d + 6));
          break;
        case kRk:
          if (n >= 10) put(d, rk_value(u32(d + 6)));
          break;
        case kMulRk: {
          if (n < 6) break;
          std::uint16_t row = u16(d), first = u16(d + 2);
          // The row, the first column and a closing 16-bit field take 6 bytes, and each cell takes
          // 6 more. With n = 24 there are 3 cells, and the value of the second is at d + 12.
          std::size_t count = (n - 6) / 6;
          for (std::size_t i = 0; i < count; ++i) {
            sheet.cells.push_back({row, static_cast<std::uint32_t>(first + i), rk_value(u32(d + 4 + i * 6 + 2))});
          }
          break;
        }
        case kBoolErr:
          if (n >= 8) {
            std::uint8_t value = static_cast<std::uint8_t>(d[6]);
            // Byte 7 tells whether byte 6 is an error code or a boolean.
            put(d, d[7] ? error_value(value) : CellValue(value != 0));
          }
          break;
        case kFormula: {
          if (n < 14) break;
          const char* result = d + 6;
          pending_string = false;
          // 0xFFFF in the top two bytes would make the double a NaN; it marks a result that is no
          // number, with its kind in the first byte.
          if (u16(result + 6) != 0xFFFF) {
            put(d, f64(result));
          } else {
            switch (static_cast<std::uint8_t>(result[0])) {
              case 0:
                // The STRING record carries no position, so the formula's is kept until it
                // arrives. Another formula before then clears the flag, and this cell is left out.
                pending_string = true;
                pending_row = u16(d);
                pending_col = u16(d + 2);
                break;
              case 1:
                put(d, static_cast<std::uint8_t>(result[2]) != 0);
                break;
              case 2:
                put(d, error_value(static_cast<std::uint8_t>(result[2])));
                break;
              case 3:
                put(d, std::string());
                break;
              default:
                break;
            }
          }
          break;
        }
        case kString: {
          RecordCursor cursor = records.continued(record);
          // Text that no formula waits for is passed over.
          if (!pending_string) break;
          std::string text;
          if (!cursor.unicode_string(text)) return damaged("a formula's text is cut short");
          sheet.cells.push_back({pending_row, pending_col, std::move(text)});
          pending_string = false;
          break;
        }
        default:
          break;
      }
    }
    return sheet;  // a worksheet without EOF keeps what it has
  }

 private:
  std::string m_stream;
  std::vector<SheetRecord> m_sheets;
  std::vector<std::string> m_names;
  SharedStrings m_strings;
};

}  // namespace

core::Expected<std::unique_ptr<Workbook>> open_xls_bytes(std::string data) {
  auto file = CompoundFile::parse(std::move(data));
  if (!file) return std::unexpected(file.error());
  auto stream = file->read_stream("Workbook");
  if (!stream) return std::unexpected(stream.error());
  // An error has been returned above; an empty optional means that the stream does not exist.
  // "Book" is then looked up only to give a more exact message.
  if (!*stream) {
    auto old = file->read_stream("Book");
    if (old && *old) return core::fail(std::string("Excel 5.0 and older workbooks (BIFF5) are not supported"));
    return core::fail(std::string(kCannotDetectFormat));
  }
  std::string workbook = std::move(**stream);

  Records records(workbook, 0);
  RecordView record;
  if (!records.next(record) || record.type != kBof || record.data.size() < 4)
    return damaged("the workbook stream does not start with BOF");
  if (u16(record.data.data()) != 0x0600)
    return core::fail(std::string("Excel 5.0 and older workbooks (BIFF5) are not supported"));

  std::vector<SheetRecord> sheets;
  std::vector<std::string> strings;
  while (records.next(record)) {
    const char* d = record.data.data();
    std::size_t n = record.data.size();
    if (record.type == kEof) break;
    // Stops at once, whatever sheets have already been collected.
    if (record.type == kFilePass) return core::fail(std::string("The workbook is encrypted"));
    if (record.type == kBoundSheet && n >= 8) {
      // Type 0 is a worksheet; macro sheets, charts and modules hold no cells of their own.
      if (static_cast<std::uint8_t>(d[5]) != 0) continue;
      std::size_t count = static_cast<std::uint8_t>(d[6]);
      bool high_byte = d[7] & 0x01;
      std::string_view chars = record.data.substr(8);
      // The count is in characters, so a name of 5 takes 10 bytes when they are wide.
      if (chars.size() < count * (high_byte ? 2 : 1)) return damaged("a sheet name is cut short");
      std::string name =
          high_byte ? utf16le_to_utf8(chars.substr(0, count * 2)) : latin1_to_utf8(chars.substr(0, count));
      // The first four bytes give the stream offset of the sheet's BOF. It is not checked here;
      // read_sheet fails if no BOF is found there.
      sheets.push_back({std::move(name), u32(d)});
    } else if (record.type == kSst) {
      RecordCursor cursor = records.continued(record);
      std::uint32_t total = 0, unique = 0;
      if (!cursor.u32le(total) || !cursor.u32le(unique)) return damaged("the shared strings are cut short");
      // The count comes from the file, so at most 1,048,576 entries are reserved ahead; a larger
      // table grows as its strings are really read.
      strings.reserve(std::min<std::uint32_t>(unique, 1u << 20));
      for (std::uint32_t i = 0; i < unique; ++i) {
        std::string text;
        if (!cursor.rich_string(text)) return damaged("the shared strings are cut short");
        strings.push_back(std::move(text));
      }
    }
  }
  // The walk is over and the names and strings are copies of their own, so the stream can now be
  // moved.
  return std::make_unique<XlsWorkbook>(std::move(workbook), std::move(sheets), std::move(strings));
}

core::Expected<std::unique_ptr<Workbook>> open_xls(const std::filesystem::path& path) {
  auto data = core::read_file(path, std::numeric_limits<std::size_t>::max());
  if (!data) return std::unexpected(data.error());
  return open_xls_bytes(std::move(*data));
}

}  // namespace documents::spreadsheet
