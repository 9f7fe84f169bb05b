#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace documents::spreadsheet {

// An error value of a cell, kept as the code the spreadsheet shows ("#DIV/0!", "#N/A", ...).
struct CellError {
  std::string code;
  friend bool operator==(const CellError&, const CellError&) = default;
};

// A text of the workbook's shared string table, which the sheet that holds the cell keeps alive.
struct SharedText {
  const std::string* text = nullptr;
  friend bool operator==(const SharedText& a, const SharedText& b) { return *a.text == *b.text; }
};

// One cell as a reader gives it. Dates and times stored as serial numbers arrive as doubles, dates
// stored as ISO 8601 text as text: neither is converted.
using CellValue = std::variant<std::monostate, std::string, std::int64_t, double, bool, CellError, SharedText>;

inline bool is_empty(const CellValue& value) { return std::holds_alternative<std::monostate>(value); }

// The code of a BIFF8 or BIFF12 error byte, none for a byte that names no error.
std::optional<std::string_view> error_code_of_byte(std::uint8_t byte);

// RkNumber, the packed number of BIFF8 and BIFF12 cells: a 30-bit integer or the high 30 bits of
// a double, maybe divided by 100.
CellValue rk_value(std::uint32_t rk);

// The error value of a BIFF8 or BIFF12 error byte; a byte that names no error shows as "#ERR{n}".
CellValue error_value(std::uint8_t byte);

// The shortest decimal form that reads back as the same double, never with an exponent.
std::string number_text(double value);

// The value's text form, then escape_markdown_cell.
std::string spreadsheet_cell_text(const CellValue& value);

}  // namespace documents::spreadsheet
