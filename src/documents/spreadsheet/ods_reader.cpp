/*
 * Reads OpenDocument spreadsheets by running content.xml of the ZIP archive through a streaming
 * handler. open_ods makes a first pass that gathers only the table names; each read_sheet makes a
 * new pass that also collects the cells of one table, picked by its position among those names.
 * Within a pass, start sets up rows and cells, text fills the current cell, and end stores it:
 * finish_cell repeats a cell across its columns, finish_row repeats the row downwards.
 */
#include "documents/spreadsheet/ods_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>

#include "documents/spreadsheet/xml_reader.hpp"
#include "documents/spreadsheet/zip_archive.hpp"

namespace documents::spreadsheet {
namespace {

constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcExt = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// LibreOffice's largest sheet: 16,777,216 rows of 16,384 columns. Repeats past it are not followed.
constexpr std::uint64_t kMaxRows = 1u << 24;
constexpr std::uint64_t kMaxCols = 1u << 14;

std::uint64_t repeat_count(const XmlAttributes& attributes, std::string_view name) {
  const char* text = attributes.find(name, kTable);
  if (!text) return 1;
  std::uint64_t count = 0;
  std::string_view view(text);
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), count);
  // A count too large for 64 bits becomes kMaxRows, which the loops over columns and rows cut at
  // the sheet's edge; zero or an unreadable count is taken as 1.
  if (error == std::errc::result_out_of_range) return kMaxRows;
  if (error != std::errc() || count == 0) return 1;
  return count;
}

bool parse_double(const char* text, double& value) {
  if (!text) return false;
  std::string_view view(text);
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  if (view.starts_with('+')) view.remove_prefix(1);
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  // The whole text must be used up: " +1.5" gives 1.5, "12abc" is refused. from_chars takes no
  // plus sign, so it is removed above.
  return error == std::errc() && end == view.data() + view.size();
}

// The whole of content.xml in one pass: every table's name and, for the one asked for (or for
// none), its cells.
class ContentHandler : public XmlHandler {
 public:
  explicit ContentHandler(std::optional<std::size_t> wanted) : m_wanted(wanted) {}

  std::vector<std::string> names;
  Sheet sheet;

  void start(XmlName name, const XmlAttributes& attributes) override {
    if (name.ns == kTable && name.local == "table") {
      ++m_table_depth;
      // Only tables at depth 1 are sheets; one nested inside a cell is counted so that its rows
      // and cells can be left out.
      if (m_table_depth == 1) {
        const char* table_name = attributes.find("name", kTable);
        names.emplace_back(table_name ? table_name : "");
        // The name is already appended, so this table's position is one less than the count;
        // without a wanted position nothing is collected.
        m_collect = m_wanted && *m_wanted == names.size() - 1;
        m_row = 0;
      }
      return;
    }
    if (m_table_depth != 1 || !m_collect) return;
    if (m_in_cell) {
      cell_content_start(name, attributes);
      return;
    }
    if (name.ns == kTable && name.local == "table-row") {
      m_row_repeat = repeat_count(attributes, "number-rows-repeated");
      m_col = 0;
      m_row_cells.clear();
    } else if (name.ns == kTable && (name.local == "table-cell" || name.local == "covered-table-cell")) {
      // A covered cell lies under a merged one but still takes up columns, so it is handled alike
      // to keep later cells in place.
      m_col_repeat = repeat_count(attributes, "number-columns-repeated");
      m_in_cell = true;
      m_cell_depth = 0;
      m_text.clear();
      m_paragraphs = 0;
      m_value = read_value(attributes);
    }
  }

  void end(XmlName name) override {
    if (name.ns == kTable && name.local == "table") {
      --m_table_depth;
      if (m_table_depth == 0) m_collect = false;
      return;
    }
    if (m_table_depth != 1 || !m_collect) return;
    if (m_in_cell) {
      // At depth 0 the closing tag is the cell's own; deeper ones belong to its content.
      if (m_cell_depth > 0) {
        cell_content_end(name);
        return;
      }
      finish_cell();
      return;
    }
    if (name.ns == kTable && name.local == "table-row") finish_row();
  }

  void text(std::string_view text) override {
    if (m_in_cell && m_in_paragraph > 0 && m_annotation == 0) m_text += text;
  }

 private:
  // The value of a cell by its value type; a string is finished from its paragraphs at the end
  // unless the cell carries it as an attribute.
  CellValue read_value(const XmlAttributes& attributes) {
    m_string_cell = false;
    const char* extended = attributes.find("value-type", kCalcExt);
    const char* type = attributes.find("value-type", kOffice);
    // An error type in calcext wins over the office type, and the error code is then the cell's
    // paragraph text, set in finish_cell.
    if (extended && std::string_view(extended) == "error") {
      m_string_cell = true;
      m_error_cell = true;
      return {};
    }
    m_error_cell = false;
    if (!type) return {};
    std::string_view kind(type);
    if (kind == "float" || kind == "percentage" || kind == "currency") {
      double number = 0;
      if (!parse_double(attributes.find("value", kOffice), number)) return {};
      return number;
    }
    if (kind == "boolean") {
      const char* value = attributes.find("boolean-value", kOffice);
      return value && (std::string_view(value) == "true" || std::string_view(value) == "1");
    }
    if (kind == "date") {
      const char* value = attributes.find("date-value", kOffice);
      return value ? CellValue(std::string(value)) : CellValue();
    }
    if (kind == "time") {
      const char* value = attributes.find("time-value", kOffice);
      return value ? CellValue(std::string(value)) : CellValue();
    }
    if (kind == "string") {
      if (const char* value = attributes.find("string-value", kOffice)) return std::string(value);
      // finish_cell sets the paragraph text later; a string cell without text ends as an empty
      // string, which is_empty does not count as empty.
      m_string_cell = true;
      return std::string();
    }
    return {};
  }

  void cell_content_start(XmlName name, const XmlAttributes& attributes) {
    // Counted before the element is looked at, so unknown elements keep the depth balanced and end
    // can tell when the cell itself closes.
    ++m_cell_depth;
    if (name.ns == kOffice && name.local == "annotation") {
      ++m_annotation;
      return;
    }
    // An annotation's paragraphs are skipped here and in cell_content_end alike, so m_in_paragraph
    // stays balanced.
    if (m_annotation > 0 || name.ns != kText) return;
    if (name.local == "p" || name.local == "h") {
      // Line feeds go between paragraphs only: "a" and "b" give "a\nb".
      if (m_in_paragraph == 0 && m_paragraphs++ > 0) m_text += '\n';
      ++m_in_paragraph;
    } else if (m_in_paragraph > 0 && name.local == "s") {
      const char* count = attributes.find("c", kText);
      long n = count ? std::strtol(count, nullptr, 10) : 1;
      // A missing count means one space; the clamp turns zero, negative and unreadable counts into
      // 1.
      m_text.append(static_cast<std::size_t>(std::clamp(n, 1L, 65535L)), ' ');
    } else if (m_in_paragraph > 0 && name.local == "tab") {
      m_text += '\t';
    } else if (m_in_paragraph > 0 && name.local == "line-break") {
      m_text += '\n';
    }
  }

  void cell_content_end(XmlName name) {
    --m_cell_depth;
    if (name.ns == kOffice && name.local == "annotation") {
      --m_annotation;
    } else if (m_annotation == 0 && name.ns == kText && (name.local == "p" || name.local == "h")) {
      --m_in_paragraph;
    }
  }

  void finish_cell() {
    m_in_cell = false;
    if (m_error_cell) {
      m_value = CellError{m_text};
    } else if (m_string_cell) {
      m_value = m_text;
    }
    if (!is_empty(m_value)) {
      // From column 2 with a repeat of 3, this fills columns 2 to 4 and the next cell starts at 5.
      // Empty cells store nothing and only move the column.
      for (std::uint64_t i = 0; i < m_col_repeat && m_col + i < kMaxCols; ++i) {
        m_row_cells.push_back({static_cast<std::uint32_t>(m_col + i), m_value});
      }
    }
    m_col = std::min(m_col + m_col_repeat, kMaxCols);
  }

  void finish_row() {
    if (!m_row_cells.empty()) {
      // A row at 10 repeated 3 times with two cells stores six cells for rows 10 to 12. Blank rows
      // only move m_row, so a long blank run costs nothing.
      for (std::uint64_t r = 0; r < m_row_repeat && m_row + r < kMaxRows; ++r) {
        for (const auto& [col, value] : m_row_cells) {
          sheet.cells.push_back({static_cast<std::uint32_t>(m_row + r), col, value});
        }
      }
    }
    m_row = std::min(m_row + m_row_repeat, kMaxRows);
  }

  std::optional<std::size_t> m_wanted;
  int m_table_depth = 0;
  bool m_collect = false;
  std::uint64_t m_row = 0, m_row_repeat = 1, m_col = 0, m_col_repeat = 1;
  std::vector<std::pair<std::uint32_t, CellValue>> m_row_cells;
  bool m_in_cell = false, m_string_cell = false, m_error_cell = false;
  int m_cell_depth = 0, m_in_paragraph = 0, m_annotation = 0, m_paragraphs = 0;
  std::string m_text;
  CellValue m_value;
};

class OdsWorkbook : public Workbook {
 public:
  OdsWorkbook(ZipArchive archive, std::vector<std::string> names)
      : m_archive(std::move(archive)), m_names(std::move(names)) {}

  const std::vector<std::string>& sheet_names() const override { return m_names; }

  core::Expected<Sheet> read_sheet(std::string_view name) override {
    auto found = find_sheet(m_names, name);
    if (!found) return std::unexpected(found.error());
    // find_sheet's result points into m_names, so the distance from its start is the table's
    // position, as long as m_names keeps the order of content.xml.
    ContentHandler handler(static_cast<std::size_t>(*found - m_names.data()));
    if (auto parsed = parse_xml_entry(m_archive, "content.xml", handler); !parsed)
      return std::unexpected(parsed.error());
    return std::move(handler.sheet);
  }

 private:
  ZipArchive m_archive;
  std::vector<std::string> m_names;
};

}  // namespace

core::Expected<std::unique_ptr<Workbook>> open_ods(const std::filesystem::path& path) {
  auto archive = ZipArchive::open(path);
  if (!archive) return std::unexpected(archive.error());
  if (!archive->contains("content.xml")) return core::fail(std::string(kCannotDetectFormat));
  // The mimetype entry is optional, but one that cannot be read or names another type refuses the
  // file.
  if (archive->contains("mimetype")) {
    auto mime = archive->read_entry("mimetype", 256);
    // Spreadsheet templates (".ots") share the type with "-template" at the end.
    if (!mime || !std::string_view(*mime).starts_with(kMimeType)) return core::fail(std::string(kCannotDetectFormat));
  }
  ContentHandler handler(std::nullopt);
  if (auto parsed = parse_xml_entry(*archive, "content.xml", handler); !parsed) return std::unexpected(parsed.error());
  return std::make_unique<OdsWorkbook>(std::move(*archive), std::move(handler.names));
}

}  // namespace documents::spreadsheet
