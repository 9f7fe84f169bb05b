/*
 * Renders spreadsheets as Markdown pipe tables and writes them to a file. The extension decides
 * the path: delimited text is read, checked as UTF-8 and split into a single table, while a
 * workbook is opened and gives one section for each sheet. Both paths build the complete text in
 * memory, and only then is an output file created.
 */
#include "documents/spreadsheet/spreadsheet_markdown.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/output_naming.hpp"
#include "core/utf8_text.hpp"
#include "documents/markdown_table.hpp"
#include "documents/spreadsheet/delimited_text.hpp"

namespace documents::spreadsheet {
namespace fs = std::filesystem;

namespace {

// Lowers ASCII letters only, so "Report.CSV" counts as "csv". An extension that is not valid UTF-8
// comes back empty, which sends the file to the workbook reader.
std::string lower_extension(const fs::path& path) {
  std::string extension = path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  if (!core::is_valid_utf8(extension)) return {};
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  return extension;
}

core::Expected<fs::path> write_markdown(const fs::path& source, const std::optional<fs::path>& output_dir,
                                        std::string_view markdown) {
  // Written aside and moved into its free name when whole: a kill never leaves a torn file there.
  auto output = core::AsideOutput::create(source, output_dir, " (markdown)", "md");
  if (!output) return std::unexpected(output.error());
  if (auto written = core::write_all(output->file().get(), markdown); !written) return std::unexpected(written.error());
  return output->publish();
}

}  // namespace

core::Expected<std::string> delimited_markdown(std::string_view text, char delimiter) {
  auto rows = split_delimited(text, delimiter);
  if (rows.empty()) return core::fail("The spreadsheet has no rows.");
  // Starts at 1 so that the table has a column even if no row has a field. The loop must finish
  // before any output, since shorter rows are written at the full width.
  std::size_t width = 1;
  for (auto& row : rows) {
    width = std::max(width, row.size());
    for (std::string& field : row) field = documents::escape_markdown_cell(field);
  }
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    documents::append_pipe_row(out, rows[i], width);
    if (i == 0) documents::append_pipe_separator(out, width);
  }
  return out;
}

void append_sheet_markdown(std::string& out, std::string_view name, Sheet sheet) {
  out += "## ";
  out += name;
  out += "\n\n";

  // Readers give cells in reading order, which is nearly always row by row; a stable sort keeps a
  // later duplicate after an earlier one, so that it wins below.
  auto before = [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
  std::vector<Cell>& cells = sheet.cells;
  if (!std::is_sorted(cells.begin(), cells.end(), before)) std::stable_sort(cells.begin(), cells.end(), before);

  // The bounds start inverted, so a sheet without values leaves first_col above last_col and gets
  // width 0. Values in columns 2 to 4 give width 3, and column 2 lands at index 0.
  std::uint32_t first_col = std::numeric_limits<std::uint32_t>::max(), last_col = 0;
  for (const Cell& cell : cells) {
    if (is_empty(cell.value)) continue;
    first_col = std::min(first_col, cell.col);
    last_col = std::max(last_col, cell.col);
  }
  std::size_t width = first_col > last_col ? 0 : static_cast<std::size_t>(last_col - first_col) + 1;

  // Rows without any cell are all empty and dropped, so only rows that hold cells are visited.
  bool header_done = false;
  std::vector<std::string> row(width);
  for (std::size_t i = 0; i < cells.size();) {
    std::uint32_t current = cells[i].row;
    // The buffer is reused between rows; without this, a gap would show the text of the row
    // before.
    for (std::string& text : row) text.clear();
    bool any = false;
    for (; i < cells.size() && cells[i].row == current; ++i) {
      // Empty cells took no part in the bounds, so their column could index outside `row`.
      if (is_empty(cells[i].value)) continue;
      std::string text = spreadsheet_cell_text(cells[i].value);
      any = any || !text.empty();
      row[cells[i].col - first_col] = std::move(text);
    }
    // A value can still have empty text, and a row of nothing else is dropped. `i` is already past
    // the row here.
    if (!any) continue;
    documents::append_pipe_row(out, row, width);
    // The first row kept becomes the table's header, whatever its row number in the sheet.
    if (!header_done) {
      documents::append_pipe_separator(out, width);
      header_done = true;
    }
  }
  if (!header_done) out += "_Empty sheet_\n";
  out += '\n';
}

core::Expected<std::string> workbook_markdown(Workbook& workbook) {
  const auto& names = workbook.sheet_names();
  if (names.empty()) return core::fail("The spreadsheet has no worksheets.");
  std::string out;
  for (const std::string& name : names) {
    auto sheet = workbook.read_sheet(name);
    // One unreadable sheet fails the whole workbook, and the text built so far is discarded.
    if (!sheet) return core::fail(fmt::format("Could not read sheet {}: {}", name, sheet.error().message));
    // The sheet moves together with its shared strings, so text cells that point into them stay
    // valid while they are rendered.
    append_sheet_markdown(out, name, std::move(*sheet));
  }
  return out;
}

core::Expected<fs::path> spreadsheet_to_markdown(const fs::path& source, const std::optional<fs::path>& output_dir) {
  std::string extension = lower_extension(source);
  core::Expected<std::string> markdown;
  // Case is folded for this choice only; open_workbook takes the path and compares the extension
  // as written.
  if (extension == "csv" || extension == "tsv") {
    auto text = core::read_file(source, std::numeric_limits<std::size_t>::max());
    if (!text) return std::unexpected(text.error());
    if (!core::is_valid_utf8(*text)) return core::fail("stream did not contain valid UTF-8");
    markdown = delimited_markdown(*text, extension == "csv" ? ',' : '\t');
  } else if (extension == "numbers") {
    return core::fail("Numbers files are not supported directly. Export as XLSX or CSV first.");
  } else {
    auto workbook = open_workbook(source);
    if (!workbook) return core::fail(fmt::format("Could not read spreadsheet: {}", workbook.error().message));
    markdown = workbook_markdown(**workbook);
  }
  if (!markdown) return std::unexpected(markdown.error());
  return write_markdown(source, output_dir, *markdown);
}

}  // namespace documents::spreadsheet
