/*
 * Turns the packed numbers and error bytes of binary workbook cells into CellValue, and a
 * CellValue into the text of a Markdown table cell. For output, text_form picks the plain text by
 * the type held, and spreadsheet_cell_text escapes it.
 */
#include "documents/spreadsheet/cell_value.hpp"

#include <fmt/format.h>

#include <bit>
#include <charconv>

#include "documents/markdown_table.hpp"

namespace documents::spreadsheet {

std::optional<std::string_view> error_code_of_byte(std::uint8_t byte) {
  // The error byte values of BIFF8 (BErr) and BIFF12, which share them.
  switch (byte) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    case 0x2B:
      return "#DATA!";
    default:
      return std::nullopt;
  }
}

CellValue rk_value(std::uint32_t rk) {
  bool hundredth = rk & 0x01;
  if (rk & 0x02) {
    // The signed shift drops the two flag bits and keeps the sign: 0xFFFFFFFE gives -1. With both
    // flags set, 0x0000C0E7 holds 12345 and gives the double 123.45.
    auto whole = static_cast<std::int32_t>(rk) >> 2;
    if (hundredth) return static_cast<double>(whole) / 100.0;
    return static_cast<std::int64_t>(whole);
  }
  // The flag bits are masked off and the rest becomes the top of the double, with its low 34 bits
  // zero: 0x3FF00000 gives 1.0, 0x3FF00001 gives 0.01.
  double number = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  return hundredth ? number / 100.0 : number;
}

CellValue error_value(std::uint8_t byte) {
  auto code = error_code_of_byte(byte);
  return CellError{code ? std::string(*code) : fmt::format("#ERR{}", byte)};
}

std::string number_text(double value) {
  // Fixed notation without a precision is the shortest form that round-trips; 5e-324 needs ~330.
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

namespace {

std::string text_form(const CellValue& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(double number) const { return number_text(number); }
    std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    std::string operator()(const CellError& error) const { return error.code; }
    // The pointer is followed unchecked, so it must not be null and the string table must still be
    // alive.
    std::string operator()(const SharedText& shared) const { return *shared.text; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace

std::string spreadsheet_cell_text(const CellValue& value) {
  if (is_empty(value)) return {};
  return documents::escape_markdown_cell(text_form(value));
}

}  // namespace documents::spreadsheet
