/*
 * Lays out Markdown pipe tables: cells are escaped first, then written row by row to the width of
 * the longest row. The line functions append to a string the caller owns and escape nothing
 * themselves.
 */
#include "documents/markdown_table.hpp"

#include <algorithm>

#include "core/utf8_text.hpp"

namespace documents {

std::string escape_markdown_cell(std::string_view text) {
  // Most cells (numbers, plain words) need nothing but the trim.
  if (text.find_first_of("|\r\n") == std::string_view::npos) return std::string(core::trim_white_space(text));
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '|') {
      escaped += "\\|";
    } else if (c == '\r' || c == '\n') {
      escaped += ' ';
    } else {
      escaped += c;
    }
  }
  // Trimming comes last, so a break at either end, by now a space, goes too: "a|b\r\n" becomes
  // "a\|b".
  return std::string(core::trim_white_space(escaped));
}

void append_pipe_row(std::string& out, const std::vector<std::string>& escaped_cells, std::size_t width) {
  out += '|';
  for (std::size_t i = 0; i < width; ++i) {
    out += ' ';
    // Short rows are filled up and cells past `width` are left out: "a" and "b" at width 3 give "|
    // a | b |  |".
    if (i < escaped_cells.size()) out += escaped_cells[i];
    out += " |";
  }
  out += '\n';
}

void append_pipe_separator(std::string& out, std::size_t width) {
  out += '|';
  for (std::size_t i = 0; i < width; ++i) out += " --- |";
  out += '\n';
}

std::string markdown_pipe_table(const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return {};
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  std::string out;
  std::vector<std::string> escaped;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    escaped.clear();
    for (const std::string& cell : rows[r]) escaped.push_back(escape_markdown_cell(cell));
    append_pipe_row(out, escaped, width);
    // A pipe table needs this line straight after its header, so a table of one row gets it too.
    if (r == 0) append_pipe_separator(out, width);
  }
  out += '\n';
  return out;
}

}  // namespace documents
