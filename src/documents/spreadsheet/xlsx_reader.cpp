/*
 * Opens a ZIP-packed XML workbook and turns its worksheets into cells with event-driven XML
 * handlers. open_xlsx parses the workbook part for sheet names and relationship ids, resolves the
 * ids to part paths and builds an XlsxWorkbook that owns the archive. Its read_sheet parses the
 * shared strings on first use and then runs the worksheet through a SheetHandler, which appends
 * cells to the sheet as their elements close. The strings have to come first, because a cell
 * stores an index that is checked and turned into a pointer at once.
 */
#include "documents/spreadsheet/xlsx_reader.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>

#include "documents/spreadsheet/ooxml_package.hpp"
#include "documents/spreadsheet/xml_reader.hpp"
#include "documents/spreadsheet/zip_archive.hpp"

namespace documents::spreadsheet {
namespace {

// Passed to read_entry as the size limit for the workbook part, which is held in memory as a whole
// while it is parsed.
constexpr std::size_t kMaxWorkbookBytes = 64u << 20;

// Collects the listed sheets in document order. An element without a name or an id is passed over,
// as it could not be shown or resolved.
class WorkbookHandler : public XmlHandler {
 public:
  struct Listed {
    std::string name;
    // The relationship id, not a path; open_xlsx looks it up among the relationships of the
    // workbook part.
    std::string id;
  };
  std::vector<Listed> sheets;
  void start(XmlName name, const XmlAttributes& attributes) override {
    if (name.local != "sheet") return;
    const char* sheet_name = attributes.find("name");
    const char* id = attributes.find("id");
    if (sheet_name && id) sheets.push_back({sheet_name, id});
  }
  void end(XmlName) override {}
  void text(std::string_view) override {}
};

// The text of every <t> of each <si>, directly or in a rich run <r>, but not in a phonetic run
// <rPh>.
class SharedStringsHandler : public XmlHandler {
 public:
  // The position in this vector is the index that cells use, so each closed <si> adds one entry,
  // even an empty one.
  std::vector<std::string> strings;
  void start(XmlName name, const XmlAttributes&) override {
    if (name.local == "si") {
      m_in_item = true;
      m_current.clear();
    } else if (name.local == "rPh") {
      // While the depth is above zero, <t> elements are ignored, which keeps reading aids out of
      // the cell text.
      ++m_phonetic;
    } else if (name.local == "t" && m_in_item && m_phonetic == 0) {
      m_in_text = true;
    }
  }
  void end(XmlName name) override {
    if (name.local == "si") {
      // The runs are joined before unescaping: <r><t>ab</t></r><r><t>cd</t></r> becomes one
      // string, "abcd". Unescaping at the end also handles an escape whose characters arrive in
      // separate text() calls.
      strings.push_back(unescape_ooxml(m_current));
      m_in_item = false;
    } else if (name.local == "rPh") {
      --m_phonetic;
    } else if (name.local == "t") {
      m_in_text = false;
    }
  }
  void text(std::string_view text) override {
    if (m_in_text) m_current += text;
  }

 private:
  bool m_in_item = false, m_in_text = false;
  int m_phonetic = 0;
  std::string m_current;
};

// Accepts a number only if it uses up the whole text, apart from outer spaces and a leading plus,
// which from_chars would refuse. " +1.5 " gives 1.5, while "1.5x", an empty text and the
// out-of-range "1e400" return false. The locale has no influence.
bool parse_double(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Follows the nesting of row, cell and value with flags, and gathers text until the cell closes. A
// bad cell sets `failure` and adds nothing to the sheet.
class SheetHandler : public XmlHandler {
 public:
  // Both are kept as references and must outlive the handler.
  SheetHandler(const std::vector<std::string>& strings, Sheet& sheet) : m_strings(strings), m_sheet(sheet) {}

  void start(XmlName name, const XmlAttributes& attributes) override {
    std::string_view local = name.local;
    if (local == "row") {
      const char* r = attributes.find("r");
      if (r) {
        long number = std::strtol(r, nullptr, 10);
        // Rows count from 1 in the file and from 0 here: r="5" gives m_row 4 and m_next_row 5. A
        // zero, negative or unreadable number is treated like a missing one, and the row follows
        // the previous one.
        m_row = number > 0 ? static_cast<std::uint32_t>(number - 1) : m_next_row;
      } else {
        m_row = m_next_row;
      }
      m_next_row = m_row + 1;
      m_next_col = 0;
    } else if (local == "c") {
      const char* r = attributes.find("r");
      // These are the defaults for a cell without a reference, which lands just right of the cell
      // before it, or in column 0 at the start of a row.
      std::uint32_t row = m_row, col = m_next_col;
      if (r && !parse_cell_reference(r, row, col)) {
        failure = fmt::format("Invalid cell reference {}", r);
        // Returns before m_in_cell is set, so the contents of the rejected cell are ignored.
        return;
      }
      m_cell_row = row;
      m_cell_col = col;
      m_next_col = col + 1;
      const char* type = attributes.find("t");
      // A missing type means a number, which finish_cell handles in its last branch.
      m_type = type ? type : "n";
      m_in_cell = true;
      // The buffers are reused from cell to cell and must be emptied, or the text of the previous
      // cell would be carried over.
      m_value.clear();
      m_inline.clear();
      m_has_value = false;
    } else if (m_in_cell && local == "v") {
      m_in_v = true;
      // Set by the element itself, not by its text, so an empty <v> still reaches finish_cell.
      m_has_value = true;
    } else if (m_in_cell && local == "is") {
      m_in_inline = true;
      m_has_value = true;
    } else if (m_in_inline && local == "rPh") {
      ++m_phonetic;
    } else if (m_in_inline && local == "t" && m_phonetic == 0) {
      m_in_t = true;
    }
  }

  void end(XmlName name) override {
    std::string_view local = name.local;
    if (local == "v") {
      m_in_v = false;
    } else if (local == "t") {
      m_in_t = false;
    } else if (local == "rPh") {
      --m_phonetic;
    } else if (local == "is") {
      m_in_inline = false;
    } else if (local == "c" && m_in_cell) {
      m_in_cell = false;
      // The cell is complete only when it closes. One that has neither <v> nor <is>, for instance
      // one with just a style, leaves no entry.
      if (m_has_value) finish_cell();
    }
  }

  void text(std::string_view text) override {
    // The two texts are kept apart because the cell type decides later which one counts.
    if (m_in_v) m_value += text;
    if (m_in_t) m_inline += text;
  }

 private:
  // Converts the gathered text according to m_type. The early returns leave the sheet without an
  // entry for this cell.
  void finish_cell() {
    CellValue value;
    if (m_type == "s") {
      unsigned long index = 0;
      auto [end, error] = std::from_chars(m_value.data(), m_value.data() + m_value.size(), index);
      // The bound is checked before the address is taken; with an empty table even index 0 fails.
      if (error != std::errc() || index >= m_strings.size()) {
        failure = fmt::format("Invalid shared string index {}", m_value);
        return;
      }
      // Points into the shared table and copies no text, so the table must stay alive as long as
      // the cell. The sheet's shared_strings member sees to that.
      value = SharedText{&m_strings[index]};
    } else if (m_type == "str") {
      value = unescape_ooxml(m_value);
    } else if (m_type == "inlineStr") {
      value = unescape_ooxml(m_inline);
    } else if (m_type == "b") {
      // Anything but these two spellings, including an empty value, reads as false.
      value = m_value == "1" || m_value == "true";
    } else if (m_type == "e") {
      // "#GETTING_DATA" is how the file spells the error that Excel shows as #DATA!.
      value = CellError{m_value == "#GETTING_DATA" ? std::string("#DATA!") : m_value};
    } else if (m_type == "d") {
      // The date stays the text found in the file and is not converted to a number.
      value = m_value;
    } else {
      // An empty number counts as a blank cell, not as an error. An empty "str" value, by
      // contrast, does produce a cell with empty text.
      if (m_value.empty()) return;
      double number = 0;
      if (!parse_double(m_value, number)) {
        failure = fmt::format("Invalid number {}", m_value);
        return;
      }
      value = number;
    }
    m_sheet.cells.push_back({m_cell_row, m_cell_col, std::move(value)});
  }

  const std::vector<std::string>& m_strings;
  Sheet& m_sheet;
  // Positions count from 0. The cell has its own row because its reference may name a different
  // one, and m_row must keep its value for the cells after it.
  std::uint32_t m_row = 0, m_next_row = 0, m_next_col = 0, m_cell_row = 0, m_cell_col = 0;
  std::string m_type, m_value, m_inline;
  bool m_in_cell = false, m_in_v = false, m_in_inline = false, m_in_t = false, m_has_value = false;
  int m_phonetic = 0;
};

// A cell takes at least some 20 bytes of sheet XML; reserving that many cells up front spares the
// copies of a growing vector. What is reserved and never filled costs address space only, and the
// hint is capped, since the archive's size may be a lie.
void reserve_cells(Sheet& sheet, std::uint64_t xml_bytes) {
  // 4,194,304 cells. A sheet of 2,000 bytes reserves 100, and the cap takes effect from 83,886,080
  // bytes.
  constexpr std::uint64_t kMaxReserved = 1u << 22;
  try {
    sheet.cells.reserve(static_cast<std::size_t>(std::min(xml_bytes / 20, kMaxReserved)));
  } catch (const std::exception&) {
    // Without the reservation the vector grows as it goes.
  }
}

// Parses a worksheet anew on each read_sheet call; only the shared strings are kept between calls.
class XlsxWorkbook : public Workbook {
 public:
  XlsxWorkbook(ZipArchive archive, std::vector<SheetEntry> sheets, std::string strings_part)
      : m_archive(std::move(archive)), m_sheets(std::move(sheets)), m_strings_part(std::move(strings_part)) {
    // Reads the member, since the constructor's parameter is empty-handed after the move.
    for (const SheetEntry& sheet : m_sheets) m_names.push_back(sheet.name);
  }

  const std::vector<std::string>& sheet_names() const override { return m_names; }

  core::Expected<Sheet> read_sheet(std::string_view name) override {
    auto found = find_sheet(m_sheets, name);
    if (!found) return std::unexpected(found.error());
    const SheetEntry* entry = *found;
    if (!m_strings_loaded) {
      if (!m_strings_part.empty() && m_archive.contains(m_strings_part)) {
        SharedStringsHandler handler;
        // A failure returns before the flag is set, so the next call parses the strings again with
        // a fresh handler.
        if (auto parsed = parse_xml_entry(m_archive, m_strings_part, handler, XmlNames::prefixed); !parsed)
          return std::unexpected(parsed.error());
        m_strings = std::make_shared<const std::vector<std::string>>(std::move(handler.strings));
      }
      m_strings_loaded = true;
    }
    // Gives SheetHandler a table to refer to when the workbook has none; any shared string index
    // is then refused.
    if (!m_strings) m_strings = std::make_shared<const std::vector<std::string>>();
    Sheet sheet;
    sheet.shared_strings = m_strings;
    // Has to run before parsing starts, as it only helps while the vector is still empty.
    reserve_cells(sheet, m_archive.declared_size(entry->part));
    SheetHandler handler(*m_strings, sheet);
    if (auto parsed = parse_xml_entry(m_archive, entry->part, handler, XmlNames::prefixed); !parsed)
      return std::unexpected(parsed.error());
    return sheet;
  }

 private:
  ZipArchive m_archive;
  std::vector<SheetEntry> m_sheets;
  std::vector<std::string> m_names;
  std::string m_strings_part;
  SharedStrings m_strings;
  // Kept apart from the pointer so that a workbook without a strings part is not looked up again.
  bool m_strings_loaded = false;
};

}  // namespace

core::Expected<std::unique_ptr<Workbook>> open_xlsx(const std::filesystem::path& path) {
  auto archive = ZipArchive::open(path);
  if (!archive) return std::unexpected(archive.error());
  std::string workbook_part = find_office_document(*archive);
  // Used when the package does not name its main part.
  if (workbook_part.empty()) workbook_part = "xl/workbook.xml";
  // A binary workbook is packed the same way but has a main part ending in .bin, so it is turned
  // away here.
  if (!workbook_part.ends_with(".xml") || !archive->contains(workbook_part))
    return core::fail(std::string(kCannotDetectFormat));

  auto text = archive->read_entry(workbook_part, kMaxWorkbookBytes);
  if (!text) return std::unexpected(text.error());
  WorkbookHandler listed;
  if (auto parsed = parse_xml_text(*text, workbook_part, listed); !parsed) return std::unexpected(parsed.error());
  auto relationships = read_relationships(*archive, workbook_part);
  if (!relationships) return std::unexpected(relationships.error());

  std::vector<SheetEntry> sheets;
  // Walking the workbook's list on the outside keeps the sheets in its order, whatever the order
  // of the relationships.
  for (const auto& sheet : listed.sheets) {
    for (const Relationship& relationship : *relationships) {
      // Chart sheets and macro sheets are listed too; only worksheets hold cells.
      if (relationship.id == sheet.id && has_type(relationship, "worksheet")) {
        sheets.push_back({sheet.name, relationship.target});
        break;
      }
    }
  }
  std::string strings_part;
  for (const Relationship& relationship : *relationships) {
    // The path stays empty if no relationship matches, and read_sheet then skips the strings. Of
    // several matches the last one is used.
    if (has_type(relationship, "sharedStrings")) strings_part = relationship.target;
  }
  return std::make_unique<XlsxWorkbook>(std::move(*archive), std::move(sheets), std::move(strings_part));
}

}  // namespace documents::spreadsheet
