/*
 * Checks how a single cell value turns into text and how error bytes map to error codes. The first
 * part runs spreadsheet_cell_text over a table of values, covering empty, text, integer, floating
 * point, boolean and error alternatives. The second compares error_code_of_byte with a fixed list
 * of byte and code pairs.
 */
#include "documents/spreadsheet/cell_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace documents::spreadsheet {
namespace {

struct TextCase {
  std::string name;
  CellValue value;
  std::string text;
};

class CellText : public testing::TestWithParam<TextCase> {};

TEST_P(CellText, WritesTheValueAsOneEscapedLine) {
  EXPECT_EQ(spreadsheet_cell_text(GetParam().value), GetParam().text);
}

// Doubles are written with the fewest digits that read back as the same number and without an
// exponent, so 1e21 becomes a 1 with 21 zeros. A date serial stays a plain number here. Each line
// break character becomes its own space, which is why "\r\n" leaves two between "one" and "two".
// Trimming also removes the no-break space and the ideographic space.
INSTANTIATE_TEST_SUITE_P(
    Values, CellText,
    testing::Values(TextCase{"Empty", std::monostate{}, ""}, TextCase{"Text", std::string("plain"), "plain"},
                    TextCase{"Integer", std::int64_t{-42}, "-42"}, TextCase{"WholeDouble", 3.0, "3"},
                    TextCase{"TrailingZeroGone", 2.50, "2.5"}, TextCase{"ShortestRoundTrip", 0.1, "0.1"},
                    TextCase{"SumKeepsItsDigits", 0.1 + 0.2, "0.30000000000000004"},
                    TextCase{"LargeWithoutExponent", 1e21, "1000000000000000000000"},
                    TextCase{"SmallWithoutExponent", 1.5e-7, "0.00000015"},
                    TextCase{"NegativeFraction", -0.125, "-0.125"}, TextCase{"DateSerial", 45292.0, "45292"},
                    TextCase{"DateTimeSerial", 45292.5, "45292.5"}, TextCase{"True", true, "true"},
                    TextCase{"False", false, "false"}, TextCase{"Error", CellError{"#DIV/0!"}, "#DIV/0!"},
                    TextCase{"IsoText", std::string("2024-01-01T12:00:00"), "2024-01-01T12:00:00"},
                    TextCase{"PipeEscaped", std::string("a|b"), "a\\|b"},
                    TextCase{"LineBreaksAreSpaces", std::string("one\r\ntwo\nthree"), "one  two three"},
                    TextCase{"WhiteSpaceTrimmed", std::string("\t x \u00a0\u3000"), "x"},
                    TextCase{"OnlySpacesIsEmpty", std::string("   "), ""}),
    [](const auto& info) { return info.param.name; });

TEST(ErrorCodes, NameEveryBiffErrorByteAndNoOther) {
  const std::pair<std::uint8_t, std::string_view> known[] = {
      {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
      {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},    {0x2B, "#DATA!"},
  };
  for (auto [byte, code] : known) EXPECT_EQ(error_code_of_byte(byte), code);
  // A byte outside the table gives nullopt, not a placeholder text, so callers must handle the
  // missing code.
  EXPECT_EQ(error_code_of_byte(0x01), std::nullopt);
}

}  // namespace
}  // namespace documents::spreadsheet
