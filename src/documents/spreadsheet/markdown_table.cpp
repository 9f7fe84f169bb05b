/*
 * Escapes cell texts and writes them as a Markdown pipe table. The table writer puts the separator
 * line after the first row, so an empty list of rows writes nothing at all.
 */
#include "documents/spreadsheet/markdown_table.hpp"

#include "core/utf8_text.hpp"

namespace documents::spreadsheet {

std::string escape_markdown_cell(std::string_view text) {
  // Most cells (numbers, plain words) need nothing done.
  if (text.find_first_of("|\r\n") == std::string_view::npos) return std::string(core::trim_white_space(text));
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '|') {
      out += "\\|";
    } else if (c == '\r' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  // Trimmed only now, since a line break at either end has become a space: "\nab" becomes " ab"
  // and then "ab".
  std::string_view trimmed = core::trim_white_space(out);
  if (trimmed.size() == out.size()) return out;
  return std::string(trimmed);
}

void append_pipe_row(std::string& out, const std::vector<std::string>& cells, std::size_t width) {
  out += '|';
  for (std::size_t i = 0; i < width; ++i) {
    out += ' ';
    // A short row still gets all its bars; cells past width are not written.
    if (i < cells.size()) out += cells[i];
    out += " |";
  }
  out += '\n';
}

void append_pipe_separator(std::string& out, std::size_t width) {
  out += '|';
  for (std::size_t i = 0; i < width; ++i) out += " --- |";
  out += '\n';
}

void append_pipe_table(std::string& out, const std::vector<std::vector<std::string>>& rows, std::size_t width) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    append_pipe_row(out, rows[i], width);
    if (i == 0) append_pipe_separator(out, width);
  }
}

}  // namespace documents::spreadsheet
