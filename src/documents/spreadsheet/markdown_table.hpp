#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace documents::spreadsheet {

// One line of cell text: "|" becomes "\|", each carriage return and line feed one space, and
// Unicode white space is trimmed from both ends.
std::string escape_markdown_cell(std::string_view text);

// Appends the pipe table of `rows` (already escaped cell texts) to `out`: every row padded with
// empty cells to `width`, the first row as the header, then the " --- " separator line. Each line
// ends in "\n". `width` is at least the longest row.
void append_pipe_table(std::string& out, const std::vector<std::vector<std::string>>& rows, std::size_t width);

// The same for one row line, for writers that build the table row by row.
void append_pipe_row(std::string& out, const std::vector<std::string>& cells, std::size_t width);
void append_pipe_separator(std::string& out, std::size_t width);

}  // namespace documents::spreadsheet
