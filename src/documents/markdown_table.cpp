#include "documents/markdown_table.hpp"

#include <algorithm>

#include "core/utf8_text.hpp"

namespace documents {

std::string escape_markdown_cell(std::string_view text) {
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
  return std::string(core::trim_white_space(escaped));
}

std::string markdown_pipe_table(const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return {};
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  std::string out;
  auto line = [&](const std::vector<std::string>& row) {
    out += '|';
    for (std::size_t i = 0; i < width; ++i) {
      out += ' ';
      if (i < row.size()) out += escape_markdown_cell(row[i]);
      out += " |";
    }
    out += '\n';
  };
  line(rows.front());
  out += '|';
  for (std::size_t i = 0; i < width; ++i) out += " --- |";
  out += '\n';
  for (std::size_t r = 1; r < rows.size(); ++r) line(rows[r]);
  out += '\n';
  return out;
}

}  // namespace documents
