#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace documents {

// A text made safe for one cell of a pipe table: "|" becomes "\|", every carriage return and line
// feed becomes one space, and white space is trimmed from both ends. Nothing else is escaped.
std::string escape_markdown_cell(std::string_view text);

// A pipe table of `rows` (cell texts not yet escaped; the first row is the header), every row
// completed with empty cells to the width of the longest, followed by one blank line. Nothing for
// no rows.
std::string markdown_pipe_table(const std::vector<std::vector<std::string>>& rows);

// The same layout one line at a time, for writers that build a large table row by row: a row line
// of `width` cells (texts already escaped; missing cells empty), and the separator line.
void append_pipe_row(std::string& out, const std::vector<std::string>& escaped_cells, std::size_t width);
void append_pipe_separator(std::string& out, std::size_t width);

}  // namespace documents
