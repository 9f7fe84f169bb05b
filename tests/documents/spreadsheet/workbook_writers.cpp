/*
 * Builds spreadsheet files byte by byte in four formats from one list of TestSheet values, so that
 * readers can be compared on the same cells. XLSX, ODS and XLSB are assembled as named parts and
 * handed to write_zip; XLS becomes a record stream in xls_workbook_stream, which compound_file
 * wraps. Cells are written in list order, and the row-based formats rely on them being sorted by
 * row and then column. The two binary formats share the little-endian writers, utf16, error_byte
 * and rk_integer.
 */
#include "documents/spreadsheet/workbook_writers.hpp"

#include <fmt/format.h>
#include <zip.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <list>
#include <optional>
#include <stdexcept>

namespace test::sheets {
namespace {

// Works byte by byte, so multi-byte UTF-8 passes through untouched. Apostrophes stay as they are
// because the attributes built here are quoted with double quotes.
std::string xml_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Letters form a base-26 number without a zero digit, hence the c - 1 in both the digit and the
// division. Column 25 gives c = 26 and "Z"; column 26 gives c = 27, first 'A' with c = 1 left,
// then another 'A', so "AA".
std::string column_name(std::uint32_t col) {
  std::string name;
  for (std::uint32_t c = col + 1; c > 0; c = (c - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
  return name;
}

// fmt picks the shortest text that reads back as the same double, so 0.1 stays 0.1 and no digits
// are lost on the way to the reader.
std::string number_xml(double value) { return fmt::format("{}", value); }

// Little-endian byte writers.
void put8(std::string& out, std::uint8_t v) { out += static_cast<char>(v); }
void put16(std::string& out, std::uint16_t v) {
  put8(out, v & 0xFF);
  put8(out, v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Writes the raw IEEE 754 bits, low half first. 2.5 has the bits 0x4004000000000000 and comes out
// as six zero bytes, then 04 40.
void put64(std::string& out, double v) {
  auto bits = std::bit_cast<std::uint64_t>(v);
  put32(out, static_cast<std::uint32_t>(bits));
  put32(out, static_cast<std::uint32_t>(bits >> 32));
}

// UTF-8 to UTF-16 code units (the test texts are well-formed).
std::u16string utf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    char32_t c;
    // The lead byte tells how many continuation bytes follow, and each adds six bits. The bytes C3
    // A9 have one extra: (3 << 6) | 0x29 = 0xE9. There is no bounds check, so a text cut inside a
    // character would read past its end.
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += 1 + extra;
    // Code points past 0xFFFF need a surrogate pair. U+1F600 leaves 0xF600 after the subtraction,
    // which splits into 0xD83D and 0xDE00. Such a character counts as two units in the length
    // fields written from this result.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// XLS and XLSB store errors as this byte, while XLSX and ODS keep the text. Any text not listed
// falls through to 0x2B.
std::uint8_t error_byte(std::string_view code) {
  if (code == "#NULL!") return 0x00;
  if (code == "#DIV/0!") return 0x07;
  if (code == "#VALUE!") return 0x0F;
  if (code == "#REF!") return 0x17;
  if (code == "#NAME?") return 0x1D;
  if (code == "#NUM!") return 0x24;
  if (code == "#N/A") return 0x2A;
  return 0x2B;
}

// An RK integer has 30 bits for a signed value, since two of its 32 bits are flags; the bound 2^29
// keeps the shift in rk_integer from losing the top bits.
bool fits_rk_integer(double v) { return v == std::floor(v) && std::fabs(v) < (1 << 29); }

}  // namespace

// Only rich text keeps its content in runs. Joining them gives the string that XLS and XLSB store
// once, with the formatting runs listed after it.
std::string plain_text(const TestCell& cell) {
  if (cell.kind != Kind::rich_text) return cell.text;
  std::string out;
  for (const std::string& run : cell.runs) out += run;
  return out;
}

void write_zip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw std::runtime_error("zip_open");
  // zip_source_buffer is told not to take ownership, and libzip reads the data only in zip_close,
  // so the bytes must stay put until then. A list never moves its elements when it grows; a vector
  // could move short strings and leave the sources dangling.
  std::list<std::string> keep;
  bool first = true;
  for (const auto& [name, data] : entries) {
    keep.push_back(data);
    zip_source_t* source = zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0) throw std::runtime_error("zip_file_add");
    // The first entry is stored uncompressed because OpenDocument wants the mimetype entry first
    // and readable in place. It applies to the other formats as well, which makes the order of
    // entries matter just for ODS.
    if (first) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    first = false;
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
}

// ---- XLSX ----

void write_xlsx(const std::filesystem::path& path, const std::vector<TestSheet>& sheets) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  std::string workbook =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Filled while the sheets are written: a cell stores the current size as its index before its
  // string is appended. Equal strings are not merged, so the count and the unique count in the
  // table are the same.
  std::vector<std::string> strings;
  std::vector<std::string> sheet_parts;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const TestSheet& sheet = sheets[i];
    // Sheet, relationship and part are numbered together from 1: the first sheet has rId1, which
    // the relationships resolve to worksheets/sheet1.xml. A mismatch between these would leave the
    // sheet without its part.
    workbook += fmt::format("<sheet name=\"{}\" sheetId=\"{}\"{} r:id=\"rId{}\"/>", xml_escape(sheet.name), i + 1,
                            sheet.hidden ? " state=\"hidden\"" : "", i + 1);
    rels += fmt::format(
        "<Relationship Id=\"rId{}\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet{}.xml\"/>",
        i + 1, i + 1);
    types += fmt::format(
        "<Override PartName=\"/xl/worksheets/sheet{}.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>",
        i + 1);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    std::optional<std::uint32_t> open_row;
    for (const TestCell& cell : sheet.cells) {
      // A change of row number closes the open row and starts the next, so the cells of one row
      // must be adjacent. The empty optional differs from every row number, which opens the first
      // row without closing one.
      if (open_row != cell.row) {
        if (open_row) xml += "</row>";
        xml += fmt::format("<row r=\"{}\">", cell.row + 1);
        open_row = cell.row;
      }
      std::string ref = column_name(cell.col) + std::to_string(cell.row + 1);
      switch (cell.kind) {
        case Kind::number:
        case Kind::integer:
        case Kind::date_serial:
          // A date is a number with a date style; the style does not matter to the reader.
          xml += fmt::format("<c r=\"{}\"{}><v>{}</v></c>", ref, cell.kind == Kind::date_serial ? " s=\"1\"" : "",
                             number_xml(cell.number));
          break;
        case Kind::text:
          xml += fmt::format("<c r=\"{}\" t=\"s\"><v>{}</v></c>", ref, strings.size());
          strings.push_back("<si><t xml:space=\"preserve\">" + xml_escape(cell.text) + "</t></si>");
          break;
        case Kind::rich_text: {
          xml += fmt::format("<c r=\"{}\" t=\"s\"><v>{}</v></c>", ref, strings.size());
          std::string item = "<si>";
          // Even runs carry formatting and odd ones none, so a reader meets both shapes of run
          // within one string.
          for (std::size_t k = 0; k < cell.runs.size(); ++k) {
            item += fmt::format("<r>{}<t xml:space=\"preserve\">{}</t></r>",
                                k % 2 == 0 ? "<rPr><b/><sz val=\"11\"/></rPr>" : "", xml_escape(cell.runs[k]));
          }
          // The phonetic text is also in a t element but is no part of the cell's value. A reader
          // that gathered every t would return "Bold plainfurigana" for the sample cell instead of
          // "Bold plain".
          item += "<rPh sb=\"0\" eb=\"1\"><t>furigana</t></rPh><phoneticPr fontId=\"1\"/></si>";
          strings.push_back(item);
          break;
        }
        case Kind::formula_text:
          xml += fmt::format("<c r=\"{}\" t=\"str\"><f>\"x\"</f><v>{}</v></c>", ref, xml_escape(cell.text));
          break;
        case Kind::boolean:
          xml += fmt::format("<c r=\"{}\" t=\"b\"><v>{}</v></c>", ref, cell.flag ? 1 : 0);
          break;
        case Kind::error:
          xml += fmt::format("<c r=\"{}\" t=\"e\"><v>{}</v></c>", ref, xml_escape(cell.text));
          break;
      }
    }
    if (open_row) xml += "</row>";
    xml += "</sheetData></worksheet>";
    sheet_parts.push_back(std::move(xml));
  }
  workbook += "</sheets></workbook>";
  // Sheets use rId1 up to their count, so the shared strings take the next number. With three
  // sheets that is rId4.
  rels += fmt::format(
      "<Relationship Id=\"rId{}\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
      "Target=\"sharedStrings.xml\"/></Relationships>",
      sheets.size() + 1);
  types += "</Types>";
  std::string shared = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"{0}\" uniqueCount=\"{0}\">",
      strings.size());
  for (const std::string& item : strings) shared += item;
  shared += "</sst>";

  entries.push_back({"[Content_Types].xml", types});
  entries.push_back({"_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                     "Target=\"xl/workbook.xml\"/></Relationships>"});
  entries.push_back({"xl/workbook.xml", workbook});
  entries.push_back({"xl/_rels/workbook.xml.rels", rels});
  entries.push_back({"xl/sharedStrings.xml", shared});
  // These names must match the targets in the relationships, which are relative to xl/, and the
  // part names in the content types.
  for (std::size_t i = 0; i < sheet_parts.size(); ++i) {
    entries.push_back({fmt::format("xl/worksheets/sheet{}.xml", i + 1), sheet_parts[i]});
  }
  write_zip(path, entries);
}

// ---- ODS ----

namespace {

// Every prefix used in the content must be declared on the root element, or a namespace-aware XML
// parser rejects the document.
constexpr std::string_view kOdsNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
    "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\"";

// A serial of the 1900 date system as an ISO date (serials past 60, as the tests use).
std::string iso_date(double serial) {
  long days = static_cast<long>(serial) - 25569;  // 1970-01-01
  // Civil from days (Howard Hinnant's algorithm).
  long z = days + 719468;
  // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
  // days. The adjustment for negative z makes the division round down. Serial 25569 gives days =
  // 0, z = 719468, era = 4 and doe = 135080.
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  // Continuing with 25569: yoe = 369, so y = 1969 and doy = 306. Then mp = 10 and d = 1, and the
  // month turns into 1. January and February belong to the March-based year before, so the final
  // step adds one to the year: 1970-01-01.
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = yoe + era * 400;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1;
  long m = mp < 10 ? mp + 3 : mp - 9;
  return fmt::format("{:04}-{:02}-{:02}", y + (m <= 2), m, d);
}

// Gives the element for one cell without any position; ODS places cells by counting, so write_ods
// has to supply the gaps around it.
std::string ods_cell(const TestCell& cell) {
  switch (cell.kind) {
    case Kind::number:
    case Kind::integer:
      return fmt::format(
          "<table:table-cell office:value-type=\"float\" office:value=\"{0}\"><text:p>{0}</text:p></table:table-cell>",
          number_xml(cell.number));
    case Kind::date_serial:
      return fmt::format(
          "<table:table-cell office:value-type=\"date\" "
          "office:date-value=\"{0}\"><text:p>{0}</text:p></table:table-cell>",
          iso_date(cell.number));
    case Kind::text:
      return "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>" +
             xml_escape(cell.text) + "</text:p></table:table-cell>";
    case Kind::rich_text: {
      std::string out = "<table:table-cell office:value-type=\"string\"><text:p>";
      for (std::size_t k = 0; k < cell.runs.size(); ++k) {
        out += k % 2 == 0 ? "<text:span text:style-name=\"T1\">" + xml_escape(cell.runs[k]) + "</text:span>"
                          : xml_escape(cell.runs[k]);
      }
      // The note sits inside the cell with a text:p of its own. A reader that collected all
      // paragraphs below the cell would add "a note" to its value.
      return out + "</text:p><office:annotation><text:p>a note</text:p></office:annotation></table:table-cell>";
    }
    case Kind::formula_text:
      return "<table:table-cell table:formula=\"of:=&quot;x&quot;\" office:value-type=\"string\" "
             "office:string-value=\"" +
             xml_escape(cell.text) + "\"><text:p>" + xml_escape(cell.text) + "</text:p></table:table-cell>";
    case Kind::boolean:
      return fmt::format(
          "<table:table-cell office:value-type=\"boolean\" "
          "office:boolean-value=\"{}\"><text:p>{}</text:p></table:table-cell>",
          cell.flag ? "true" : "false", cell.flag ? "TRUE" : "FALSE");
    // The typed value is a plain 0; just the calcext type and the displayed paragraph show that
    // the cell is an error, and the error's name stands in the paragraph alone.
    case Kind::error:
      return "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\" "
             "calcext:value-type=\"error\"><text:p>" +
             xml_escape(cell.text) + "</text:p></table:table-cell>";
  }
  return {};
}

}  // namespace

// Takes ready-made XML, so a test can supply content that write_ods would not produce. The
// mimetype entry has to stay first, as write_zip leaves the first entry uncompressed.
void write_ods_content(const std::filesystem::path& path, const std::string& content) {
  write_zip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                   {"META-INF/manifest.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                    "<manifest:file-entry manifest:full-path=\"/\" "
                    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
                    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
                    "</manifest:manifest>"},
                   {"content.xml", content}});
}

void write_ods(const std::filesystem::path& path, const std::vector<TestSheet>& sheets) {
  std::string xml = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content {} office:version=\"1.3\">"
      "<office:body><office:spreadsheet>",
      kOdsNamespaces);
  for (const TestSheet& sheet : sheets) {
    xml += fmt::format("<table:table table:name=\"{}\"{}>", xml_escape(sheet.name),
                       sheet.hidden ? " table:style-name=\"ta_hidden\"" : "");
    xml += "<table:table-column table:number-columns-repeated=\"1024\"/>";
    // Rows carry no numbers, so skipped ones are written as a repeat. In the sample's Hidden sheet
    // the only cell is at row 2, column 3: two empty rows come first, then three empty cells, then
    // the cell itself. Rows must ascend, or the position is lost.
    std::uint32_t next_row = 0;
    for (std::size_t i = 0; i < sheet.cells.size();) {
      std::uint32_t row = sheet.cells[i].row;
      if (row > next_row) {
        xml += fmt::format(
            "<table:table-row table:number-rows-repeated=\"{}\"><table:table-cell "
            "table:number-columns-repeated=\"1024\"/></table:table-row>",
            row - next_row);
      }
      xml += "<table:table-row>";
      std::uint32_t next_col = 0;
      for (; i < sheet.cells.size() && sheet.cells[i].row == row; ++i) {
        const TestCell& cell = sheet.cells[i];
        if (cell.col > next_col)
          xml += fmt::format("<table:table-cell table:number-columns-repeated=\"{}\"/>", cell.col - next_col);
        xml += ods_cell(cell);
        next_col = cell.col + 1;
      }
      // Pads the row to 1024 columns. After a cell in column 3, next_col is 4 and 1020 empty cells
      // follow. Columns must stay below 1023, since next_col is unsigned and the repeat count has
      // to remain positive.
      xml += fmt::format("<table:table-cell table:number-columns-repeated=\"{}\"/></table:table-row>", 1024 - next_col);
      next_row = row + 1;
    }
    // As LibreOffice ends every sheet: the rest of the rows, empty, in one repeat.
    xml += fmt::format(
        "<table:table-row table:number-rows-repeated=\"{}\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row>",
        1048576 - next_row);
    xml += "</table:table>";
  }
  xml += "</office:spreadsheet></office:body></office:document-content>";
  write_ods_content(path, xml);
}

// ---- XLS ----

namespace {

// Each record is type, size and data, a 4-byte header in front of the payload. The size has 16
// bits, so data must be at most 65535 bytes; longer content has to be split, as SstWriter does.
void record(std::string& out, std::uint16_t type, const std::string& data) {
  put16(out, type);
  put16(out, static_cast<std::uint16_t>(data.size()));
  out += data;
}

// Decides between one byte and two per character. A single unit above 0xFF makes the whole string
// wide.
bool is_latin1(const std::u16string& units) {
  for (char16_t u : units) {
    if (u > 0xFF) return false;
  }
  return true;
}

// XLUnicodeString: count, flag byte, characters.
std::string unicode_string(std::string_view text) {
  std::u16string units = utf16(text);
  std::string out;
  put16(out, static_cast<std::uint16_t>(units.size()));
  bool narrow = is_latin1(units);
  put8(out, narrow ? 0 : 1);
  for (char16_t u : units) narrow ? put8(out, static_cast<std::uint8_t>(u)) : put16(out, u);
  return out;
}

// The SST, cut into a SST record and CONTINUE records of at most `limit` bytes of data. A string
// header is never cut; characters are, and the CONTINUE record then starts with a flag byte.
class SstWriter {
 public:
  // One empty record always exists, so current() is valid from the start. widen makes a narrow
  // string continue with two bytes per character after a cut, which forces the reader to obey the
  // flag byte of the new record.
  SstWriter(std::size_t limit, bool widen) : m_limit(limit), m_widen(widen) { m_records.emplace_back(); }
  // Appends bytes that must not be split, moving them whole to a new record when they do not fit.
  // No flag byte is written here, as that belongs to a cut within characters. A piece longer than
  // the limit still goes in as one.
  void raw(const std::string& bytes) {
    if (current().size() + bytes.size() > m_limit) m_records.emplace_back();
    current() += bytes;
  }
  void string(const std::string& text, std::size_t runs) {
    std::u16string units = utf16(text);
    bool narrow = is_latin1(units);
    std::string header;
    put16(header, static_cast<std::uint16_t>(units.size()));
    // Bit 0 marks two-byte characters, and 0x08 announces formatting runs, whose count then
    // follows. The header is thus 3 bytes, or 5 with runs.
    put8(header, static_cast<std::uint8_t>((narrow ? 0 : 1) | (runs ? 0x08 : 0)));
    if (runs) put16(header, static_cast<std::uint16_t>(runs));
    // The header and at least one character stay together.
    if (current().size() + header.size() + 2 > m_limit) m_records.emplace_back();
    current() += header;
    // With a limit of 20, the 8 bytes of counts and a 12-letter narrow string: the header brings
    // the record to 11 bytes and nine letters fill it. The CONTINUE record gets a flag byte and
    // the last three letters, in 3 bytes, or in 6 when widened.
    for (char16_t u : units) {
      std::size_t width = narrow ? 1 : 2;
      if (current().size() + width > m_limit) {
        m_records.emplace_back();
        if (m_widen) narrow = false;
        width = narrow ? 1 : 2;
        put8(current(), narrow ? 0 : 1);
      }
      narrow ? put8(current(), static_cast<std::uint8_t>(u)) : put16(current(), u);
    }
    // Runs follow all the characters, 4 bytes each. Going through raw lets a record end between
    // two runs but never inside one.
    for (std::size_t k = 0; k < runs; ++k) {
      std::string run;
      put16(run, static_cast<std::uint16_t>(k));
      put16(run, static_cast<std::uint16_t>(k % 2));
      raw(run);
    }
  }
  std::string records() const {
    std::string out;
    for (std::size_t i = 0; i < m_records.size(); ++i) record(out, i == 0 ? 0x00FC : 0x003C, m_records[i]);
    return out;
  }

 private:
  std::string& current() { return m_records.back(); }
  std::size_t m_limit;
  bool m_widen;
  std::vector<std::string> m_records;
};

// The kind tells the substreams apart: xls_workbook_stream passes 0x0005 for the globals and
// 0x0010 for a worksheet.
std::string bof(std::uint16_t kind) {
  std::string data;
  put16(data, 0x0600);
  put16(data, kind);
  put16(data, 0x0DBB);  // build
  put16(data, 0x07CC);  // year
  put32(data, 0);
  put32(data, 0x0006);
  return data;
}

// Six bytes that open the single-cell records. Row and column are cut to 16 bits, so both must be
// below 65536. MULRK does not use this, as it names its row once for several cells.
std::string cell_header(const TestCell& cell) {
  std::string data;
  put16(data, static_cast<std::uint16_t>(cell.row));
  put16(data, static_cast<std::uint16_t>(cell.col));
  put16(data, 0x000F);
  return data;
}

// The value moves above the two flag bits, and 0x02 marks it as an integer: 12 becomes 50, or
// 0x32. The caller must pass a whole number in the range fits_rk_integer accepts.
std::uint32_t rk_integer(double v) { return (static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2) | 0x02; }

}  // namespace

std::string xls_workbook_stream(const std::vector<TestSheet>& sheets, const XlsOptions& options) {
  // Shared strings first, so that the cells know their indexes.
  SstWriter sst(options.sst_record_limit, options.widen_continued);
  std::string counts;
  // Holds each sheet's string indexes in cell order; numbering runs on across sheets. In the
  // sample, Data uses 0 to 6 and Hidden gets 7. Formula text is left out because its string is
  // stored beside the cell.
  std::vector<std::vector<std::uint32_t>> indexes(sheets.size());
  std::uint32_t count = 0;
  std::vector<std::pair<std::string, std::size_t>> strings;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    for (const TestCell& cell : sheets[s].cells) {
      if (cell.kind == Kind::text || cell.kind == Kind::rich_text) {
        indexes[s].push_back(count++);
        strings.push_back({plain_text(cell), cell.kind == Kind::rich_text ? cell.runs.size() : 0});
      }
    }
  }
  put32(counts, count);
  put32(counts, count);
  sst.raw(counts);
  for (const auto& [text, runs] : strings) sst.string(text, runs);

  std::vector<std::string> substreams;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    std::string out;
    record(out, 0x0809, bof(0x0010));
    // Walks indexes[s] in step with the text and rich text cells. Both passes must pick the same
    // kinds in the same order, or cells would show each other's strings.
    std::size_t next_string = 0;
    const auto& cells = sheets[s].cells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const TestCell& cell = cells[i];
      std::string data = cell_header(cell);
      switch (cell.kind) {
        case Kind::number:
        case Kind::date_serial:
          put64(data, cell.number);
          record(out, 0x0203, data);
          break;
        case Kind::integer: {
          // Integers side by side share one MULRK record, as Excel writes them.
          std::size_t end = i + 1;
          while (end < cells.size() && cells[end].kind == Kind::integer && cells[end].row == cell.row &&
                 cells[end].col == cells[end - 1].col + 1 && fits_rk_integer(cells[end].number))
            ++end;
          // The sample's 12 and 13 in row 7 share one MULRK, which ends with the last column so
          // that the reader can tell the number of values. The lone -7 in row 2 becomes an RK
          // record. Setting i to end - 1 lets the loop's increment land on the first cell after
          // the group.
          if (end - i >= 2) {
            std::string multi;
            put16(multi, static_cast<std::uint16_t>(cell.row));
            put16(multi, static_cast<std::uint16_t>(cell.col));
            for (std::size_t k = i; k < end; ++k) {
              put16(multi, 0x000F);
              put32(multi, rk_integer(cells[k].number));
            }
            put16(multi, static_cast<std::uint16_t>(cells[end - 1].col));
            record(out, 0x00BD, multi);
            i = end - 1;
          } else {
            put32(data, rk_integer(cell.number));
            record(out, 0x027E, data);
          }
          break;
        }
        case Kind::text:
        case Kind::rich_text:
          put32(data, indexes[s][next_string++]);
          record(out, 0x00FD, data);
          break;
        case Kind::formula_text: {
          put8(data, 0);  // string result
          put8(data, 0);
          put8(data, 0);
          put8(data, 0);
          put8(data, 0);
          put8(data, 0);
          put16(data, 0xFFFF);
          put16(data, 0);  // flags
          put32(data, 0);  // chn
          put16(data, 0);  // empty formula
          record(out, 0x0006, data);
          // The FORMULA record has just a marker for a string result; the text follows in a STRING
          // record, which must come directly after it.
          record(out, 0x0207, unicode_string(cell.text));
          break;
        }
        case Kind::boolean:
          put8(data, cell.flag ? 1 : 0);
          put8(data, 0);
          record(out, 0x0205, data);
          break;
        // Booleans and errors share record type 0x0205, and the second byte says which the first
        // one is: 0 for a boolean, 1 for an error.
        case Kind::error:
          put8(data, error_byte(cell.text));
          put8(data, 1);
          record(out, 0x0205, data);
          break;
      }
    }
    record(out, 0x000A, "");
    substreams.push_back(std::move(out));
  }

  // Globals: BOF, maybe FILEPASS, BOUNDSHEETs (offsets filled in below), SST, EOF.
  std::string globals;
  record(globals, 0x0809, bof(0x0005));
  // Adds the record that marks the workbook as encrypted, with zeros for its key data. Nothing
  // else changes: the other records stay plain.
  if (options.encrypted) {
    std::string filepass;
    put16(filepass, 1);  // RC4
    filepass.append(52, '\0');
    record(globals, 0x002F, filepass);
  }
  std::vector<std::size_t> offset_at;
  for (const TestSheet& sheet : sheets) {
    std::string data;
    // Remembers where this sheet's offset field will be: past the 4-byte record header, at the
    // first data byte. The real value depends on the length of the globals, which is not known
    // until the strings are in.
    offset_at.push_back(globals.size() + 4);
    put32(data, 0);
    put8(data, sheet.hidden ? 1 : 0);
    put8(data, 0);  // worksheet
    std::u16string units = utf16(sheet.name);
    // The name's length has one byte here and counts UTF-16 units, so names must stay below 256
    // units.
    put8(data, static_cast<std::uint8_t>(units.size()));
    bool narrow = is_latin1(units);
    put8(data, narrow ? 0 : 1);
    for (char16_t u : units) narrow ? put8(data, static_cast<std::uint8_t>(u)) : put16(data, u);
    record(globals, 0x0085, data);
  }
  globals += sst.records();
  record(globals, 0x000A, "");
  std::string stream = globals;
  for (std::size_t s = 0; s < substreams.size(); ++s) {
    std::uint32_t offset = static_cast<std::uint32_t>(stream.size());
    // Replaces the placeholder with the sheet's start, low byte first. The stream begins with an
    // exact copy of the globals, so positions taken there still hold, and overwriting in place
    // moves nothing.
    for (int k = 0; k < 4; ++k) stream[offset_at[s] + k] = static_cast<char>((offset >> (8 * k)) & 0xFF);
    stream += substreams[s];
  }
  return stream;
}

// Lays out header, FAT, directory, mini FAT, mini stream and then the large streams, all in
// 512-byte sectors. Sizes are worked out first, because the FAT at the front must already describe
// what follows it.
std::string compound_file(const std::map<std::string, std::string>& streams) {
  constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD, kNoStream = 0xFFFFFFFF;
  auto sectors_of = [](std::size_t bytes) { return static_cast<std::uint32_t>((bytes + 511) / 512); };

  // Streams under 4096 bytes live in the mini stream, in 64-byte mini sectors that the mini FAT
  // chains; the mini stream itself is the root entry's data in regular sectors.
  std::string mini_stream;
  std::vector<std::uint32_t> mini_fat;
  std::map<std::string, std::uint32_t> mini_starts;
  for (const auto& [name, data] : streams) {
    if (data.size() >= 4096) continue;
    std::uint32_t first = static_cast<std::uint32_t>(mini_fat.size());
    std::uint32_t count = static_cast<std::uint32_t>((data.size() + 63) / 64);
    // Each entry names the next mini sector, and the last one holds kEnd. A first stream of 130
    // bytes needs three mini sectors and gets the entries 1, 2 and kEnd. An empty stream takes
    // none and starts at kEnd.
    for (std::uint32_t i = 0; i < count; ++i) mini_fat.push_back(i + 1 < count ? first + i + 1 : kEnd);
    mini_starts[name] = count ? first : kEnd;
    std::string padded = data;
    padded.resize(count * 64, '\0');
    mini_stream += padded;
  }
  std::string mini_fat_bytes;
  for (std::uint32_t value : mini_fat) put32(mini_fat_bytes, value);

  std::size_t entries = streams.size() + 1;
  std::uint32_t directory_sectors = sectors_of(entries * 128);
  std::uint32_t mini_fat_sectors = sectors_of(mini_fat_bytes.size());
  std::uint32_t data_sectors = mini_fat_sectors + sectors_of(mini_stream.size());
  for (const auto& [name, data] : streams) {
    if (data.size() >= 4096) data_sectors += sectors_of(data.size());
  }
  // A FAT sector describes 128 sectors, its own included, so adding one also raises the need; the
  // loop stops at the first count that covers everything. The limit of 109 is the number of FAT
  // positions that fit in the header.
  std::uint32_t fat_sectors = 1;
  while (fat_sectors * 128 < fat_sectors + directory_sectors + data_sectors) ++fat_sectors;
  if (fat_sectors > 109) throw std::runtime_error("too large for a test compound file");

  std::vector<std::uint32_t> fat(fat_sectors * 128, kFree);
  std::uint32_t next = 0;
  // Claims the next free sectors, links them and returns the first, or kEnd for no bytes. The
  // order of the calls fixes the layout, so the parts must be appended to out in this same order.
  auto chain = [&](std::size_t bytes) {
    std::uint32_t count = sectors_of(bytes), first = count ? next : kEnd;
    for (std::uint32_t i = 0; i < count; ++i, ++next) fat[next] = i + 1 < count ? next + 1 : kEnd;
    return first;
  };
  for (std::uint32_t i = 0; i < fat_sectors; ++i) fat[next++] = kFatSector;
  std::uint32_t first_directory = chain(entries * 128);
  std::uint32_t first_mini_fat = chain(mini_fat_bytes.size());
  std::uint32_t mini_stream_start = chain(mini_stream.size());
  std::map<std::string, std::uint32_t> starts;
  for (const auto& [name, data] : streams) {
    if (data.size() >= 4096) starts[name] = chain(data.size());
  }

  std::string header;
  header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header.append(16, '\0');
  put16(header, 0x003E);
  put16(header, 0x0003);
  put16(header, 0xFFFE);
  put16(header, 9);
  put16(header, 6);
  header.append(6, '\0');
  put32(header, 0);  // directory sectors (version 3: zero)
  put32(header, fat_sectors);
  put32(header, first_directory);
  put32(header, 0);
  // The size below which streams live in the mini stream. It must equal the 4096 used to sort the
  // streams above, or a reader would follow the wrong table.
  put32(header, 4096);
  put32(header, first_mini_fat);
  put32(header, mini_fat_sectors);
  put32(header, kEnd);  // no DIFAT
  put32(header, 0);
  // FAT sectors come first in the file, so their positions are simply 0, 1 and so on. The 109
  // slots complete the 512-byte header: 76 bytes before them and 436 here.
  for (std::uint32_t i = 0; i < 109; ++i) put32(header, i < fat_sectors ? i : kFree);

  std::string out = header;
  for (std::uint32_t value : fat) put32(out, value);

  // Builds one 128-byte directory entry, four to a sector. The name field has 64 bytes, and the
  // stored length counts the closing null: "Workbook" has 8 units and gives 18. Names may
  // therefore have at most 31 units.
  auto entry = [](std::string_view name, std::uint8_t type, std::uint32_t child, std::uint32_t right,
                  std::uint32_t start, std::uint32_t size) {
    std::string e;
    std::u16string units = utf16(name);
    for (char16_t u : units) put16(e, u);
    e.resize(64, '\0');
    put16(e, static_cast<std::uint16_t>((units.size() + 1) * 2));
    put8(e, type);
    put8(e, 1);  // black
    put32(e, kNoStream);
    put32(e, right);
    put32(e, child);
    e.append(16 + 4 + 16, '\0');  // CLSID, state bits, times
    put32(e, start);
    put32(e, size);
    put32(e, 0);
    return e;
  };
  std::string directory = entry("Root Entry", 5, streams.empty() ? kNoStream : 1, kNoStream, mini_stream_start,
                                static_cast<std::uint32_t>(mini_stream.size()));
  // Entry 0 is the root, so the stream at index i is entry i + 1 and its right sibling is i + 2.
  // With a single stream, 2 < 2 fails and there is no sibling.
  std::uint32_t index = 0;
  for (const auto& [name, data] : streams) {
    // A degenerate tree: each stream the right sibling of the one before.
    std::uint32_t right = index + 2 < entries ? index + 2 : kNoStream;
    std::uint32_t start = data.size() >= 4096 ? starts[name] : mini_starts[name];
    directory += entry(name, 2, kNoStream, right, start, static_cast<std::uint32_t>(data.size()));
    ++index;
  }
  auto padded = [](std::string bytes) {
    bytes.resize((bytes.size() + 511) / 512 * 512, '\0');
    return bytes;
  };
  // Each part is filled up to whole sectors, because chain counted whole ones; without the padding
  // every later part would start at the wrong place.
  out += padded(directory);
  out += padded(mini_fat_bytes);
  out += padded(mini_stream);
  for (const auto& [name, data] : streams) {
    if (data.size() >= 4096) out += padded(data);
  }
  return out;
}

void write_xls(const std::filesystem::path& path, const std::vector<TestSheet>& sheets, const XlsOptions& options) {
  std::string file = compound_file({{"Workbook", xls_workbook_stream(sheets, options)}});
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) throw std::runtime_error("fopen");
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
}

// ---- XLSB ----

namespace {

// A BIFF12 record: the type in one or two bytes and the size in one to four, 7 bits each.
void brt(std::string& out, std::uint32_t type, const std::string& data) {
  // A type from 0x80 on takes two bytes, the first with its high bit set: 131 is written as 83 01.
  // This covers types up to 14 bits.
  if (type < 0x80) {
    put8(out, static_cast<std::uint8_t>(type));
  } else {
    put8(out, static_cast<std::uint8_t>((type & 0x7F) | 0x80));
    put8(out, static_cast<std::uint8_t>(type >> 7));
  }
  std::uint32_t size = static_cast<std::uint32_t>(data.size());
  // The high bit says that more size bytes follow: 300 becomes AC 02. The body runs at least once,
  // so that empty data still gets its size byte of 0.
  do {
    std::uint8_t b = size & 0x7F;
    size >>= 7;
    put8(out, static_cast<std::uint8_t>(b | (size ? 0x80 : 0)));
  } while (size);
  out += data;
}

// The length counts UTF-16 units, not bytes, and takes 32 bits. There is no narrow form as in XLS.
void wide(std::string& out, std::string_view text) {
  std::u16string units = utf16(text);
  put32(out, static_cast<std::uint32_t>(units.size()));
  for (char16_t u : units) put16(out, u);
}

// Holds the column but no row; the row comes from the last row header before the cell.
std::string cell_struct(const TestCell& cell) {
  std::string data;
  put32(data, cell.col);
  put32(data, 0);  // iStyleRef and flags
  return data;
}

}  // namespace

void write_xlsb(const std::filesystem::path& path, const std::vector<TestSheet>& sheets) {
  std::string workbook;
  brt(workbook, 131, "");  // BrtBeginBook
  brt(workbook, 143, "");  // BrtBeginBundleShs
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::string data;
    put32(data, sheets[i].hidden ? 1 : 0);
    put32(data, static_cast<std::uint32_t>(i + 1));
    // This id has to match the relationship written below for the same sheet; it is the sole link
    // from the sheet's name to its part.
    wide(data, fmt::format("rId{}", i + 1));
    wide(data, sheets[i].name);
    brt(workbook, 156, data);  // BrtBundleSh
    rels += fmt::format(
        "<Relationship Id=\"rId{}\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet{}.bin\"/>",
        i + 1, i + 1);
  }
  brt(workbook, 144, "");  // BrtEndBundleShs
  brt(workbook, 132, "");  // BrtEndBook
  rels += fmt::format(
      "<Relationship Id=\"rId{}\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
      "Target=\"sharedStrings.bin\"/></Relationships>",
      sheets.size() + 1);

  std::string strings;
  std::uint32_t count = 0;
  std::string items;
  std::vector<std::string> sheet_parts;
  for (const TestSheet& sheet : sheets) {
    std::string part;
    brt(part, 129, "");  // BrtBeginSheet
    brt(part, 145, "");  // BrtBeginSheetData
    std::optional<std::uint32_t> row;
    for (const TestCell& cell : sheet.cells) {
      // Writes a row header whenever the row changes. Since cells take their row from it, those of
      // one row must be adjacent.
      if (row != cell.row) {
        std::string header;  // BrtRowHdr: rw, ixfe, miyRw, flags, ccolspan
        put32(header, cell.row);
        put32(header, 0);
        put16(header, 300);
        put16(header, 0);
        put8(header, 0);
        put32(header, 0);
        brt(part, 0, header);
        row = cell.row;
      }
      std::string data = cell_struct(cell);
      switch (cell.kind) {
        case Kind::number:
        case Kind::date_serial:
          put64(data, cell.number);
          brt(part, 5, data);  // BrtCellReal
          break;
        case Kind::integer:
          put32(data, rk_integer(cell.number));
          brt(part, 2, data);  // BrtCellRk
          break;
        case Kind::text:
        case Kind::rich_text: {
          // The index is taken as the string is appended to items, so one pass is enough here. The
          // count goes on across sheets, and the table is put together after the last one.
          put32(data, count++);
          brt(part, 7, data);  // BrtCellIsst
          std::string item;
          bool rich_runs = cell.kind == Kind::rich_text;
          put8(item, rich_runs ? 0x01 : 0x00);  // fRichStr
          wide(item, plain_text(cell));
          if (rich_runs) {
            put32(item, static_cast<std::uint32_t>(cell.runs.size()));  // dwSizeStrRun
            // Each run is stored as its start within the joined text, in UTF-16 units. For "Bold"
            // and " plain" the starts are 0 and 4.
            std::uint16_t at = 0;
            for (std::size_t k = 0; k < cell.runs.size(); ++k) {
              put16(item, at);
              put16(item, static_cast<std::uint16_t>(k % 2));
              at = static_cast<std::uint16_t>(at + utf16(cell.runs[k]).size());
            }
          }
          brt(items, 19, item);  // BrtSSTItem
          break;
        }
        case Kind::formula_text:
          wide(data, cell.text);
          put16(data, 0);      // grbitFlags
          put32(data, 0);      // formula: cce
          put32(data, 0);      // cb
          brt(part, 8, data);  // BrtFmlaString
          break;
        case Kind::boolean:
          put8(data, cell.flag ? 1 : 0);
          brt(part, 4, data);  // BrtCellBool
          break;
        case Kind::error:
          put8(data, error_byte(cell.text));
          brt(part, 3, data);  // BrtCellError
          break;
      }
    }
    brt(part, 146, "");  // BrtEndSheetData
    brt(part, 130, "");  // BrtEndSheet
    sheet_parts.push_back(std::move(part));
  }
  // The table opens with its total and unique counts, which are equal because strings are not
  // merged. It can be written just now, when all sheets have added their items.
  std::string begin;
  put32(begin, count);
  put32(begin, count);
  brt(strings, 159, begin);  // BrtBeginSst
  strings += items;
  brt(strings, 160, "");  // BrtEndSst

  std::vector<std::pair<std::string, std::string>> entries;
  entries.push_back(
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "</Types>"});
  entries.push_back({"_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                     "Target=\"xl/workbook.bin\"/></Relationships>"});
  entries.push_back({"xl/workbook.bin", workbook});
  entries.push_back({"xl/_rels/workbook.bin.rels", rels});
  entries.push_back({"xl/sharedStrings.bin", strings});
  for (std::size_t i = 0; i < sheet_parts.size(); ++i) {
    entries.push_back({fmt::format("xl/worksheets/sheet{}.bin", i + 1), sheet_parts[i]});
  }
  write_zip(path, entries);
}

}  // namespace test::sheets

namespace test::sheets {

// Gives the cells that kSampleMarkdown must match, so a change here needs one there. They cover a
// pipe inside a text, the extremes 0.1 and 1e21, an empty row 5 and neighbouring integers in row
// 7. The hidden sheet starts at row 2, column 3, so its leading gaps are tested too.
std::vector<TestSheet> sample_workbook() {
  return {
      {"Data",
       false,
       {text(0, 0, "Name"), text(0, 1, "Value"), text(0, 2, "Flag"),                //
        text(1, 0, "a|b"), number(1, 1, 2.5), boolean(1, 2, true),                  //
        rich(2, 0, {"Bold", " plain"}), integer(2, 1, -7), error(2, 2, "#DIV/0!"),  //
        text(3, 0, "   "), text(3, 2, " "),                                         // only spaces: dropped
        formula_text(4, 0, "x=1"),                                                  //
        number(6, 0, 0.1), number(6, 1, 1e21), boolean(6, 2, false),                //
        integer(7, 0, 12), integer(7, 1, 13), error(7, 2, "#N/A")}},
      {"Empty", false, {}},
      {"Hidden", true, {text(2, 3, "secret")}},
  };
}

}  // namespace test::sheets
