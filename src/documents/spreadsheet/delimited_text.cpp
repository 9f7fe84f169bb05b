/*
 * Splits delimited text into rows in one pass over the bytes, with a flag that tells whether the
 * current byte lies inside quotes, where delimiters and line ends are plain text.
 */
#include "documents/spreadsheet/delimited_text.hpp"

namespace documents::spreadsheet {

std::vector<std::vector<std::string>> split_delimited(std::string_view text, char delimiter) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  // Every special character is ASCII, so walking the UTF-8 bytes is walking the characters.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool in_quotes = false;
  auto end_row = [&] {
    // After a delimiter the row already holds a field, so the line "a," gives two fields, the
    // second empty.
    if (!(field.empty() && row.empty())) {
      row.push_back(std::move(field));
      rows.push_back(std::move(row));
    }
    field.clear();
    row.clear();
    in_quotes = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_quotes) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          in_quotes = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    if (c == '"') {
      in_quotes = true;
    } else if (c == delimiter) {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\r') {
      // dropped
    } else if (c == '\n') {
      end_row();
    } else {
      field += c;
    }
  }
  // Ends a last line that has no line feed; after a final line feed it adds nothing.
  end_row();
  return rows;
}

}  // namespace documents::spreadsheet
