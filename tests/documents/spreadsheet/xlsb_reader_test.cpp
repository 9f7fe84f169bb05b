/*
 * Checks the XLSB reader mainly by comparison: the same test cells are written as XLSX and as
 * XLSB, each file is opened by its own reader, and the two Markdown texts must be equal. No
 * expected text is spelled out for those cases, so they rest on the XLSX reader being right. Two
 * further tests cover failures, one with a package of the wrong kind and one with a hand-made
 * package whose sheet part ends too early.
 */
#include "documents/spreadsheet/xlsb_reader.hpp"

#include <gtest/gtest.h>

#include "documents/spreadsheet/spreadsheet_markdown.hpp"
#include "documents/spreadsheet/workbook_writers.hpp"
#include "documents/spreadsheet/xlsx_reader.hpp"
#include "support/temp_dir.hpp"

namespace documents::spreadsheet {
namespace {

namespace fs = std::filesystem;
using namespace test::sheets;

// Takes the opener as a parameter so that both formats run through the same steps, and a
// difference in the output can come only from the file or its reader.
core::Expected<std::string> markdown_of(WorkbookOpener open, const fs::path& path) {
  auto workbook = open(path);
  if (!workbook) return std::unexpected(workbook.error());
  return workbook_markdown(**workbook);
}

struct XlsbCase {
  std::string name;
  std::vector<TestSheet> sheets;
};

class XlsbAgainstXlsx : public testing::TestWithParam<XlsbCase> {};

// No free program here writes XLSB, so the test writer follows the published record layout and the
// reader is checked against the XLSX reader on the same cells.
TEST_P(XlsbAgainstXlsx, GivesWhatTheXlsxReaderGives) {
  test::TempDir dir;
  write_xlsx(dir.path() / "b.xlsx", GetParam().sheets);
  write_xlsb(dir.path() / "b.xlsb", GetParam().sheets);
  auto expected = markdown_of(open_xlsx, dir.path() / "b.xlsx");
  auto markdown = markdown_of(open_xlsb, dir.path() / "b.xlsb");
  // The XLSX side is checked first, so a failure there is not taken for one of the XLSB reader.
  // Both checks must come before the comparison, which dereferences the two results.
  ASSERT_TRUE(expected) << expected.error().message;
  ASSERT_TRUE(markdown) << markdown.error().message;
  EXPECT_EQ(*markdown, *expected);
}

std::vector<TestCell> many_rows() {
  // Enough rows that records run through several reads of the part, sizes past one varint byte.
  std::vector<TestCell> cells;
  // Texts are 100 to 149 characters long, which is 200 to 298 bytes in UTF-16, while one varint
  // byte holds sizes up to 127. Length and letter repeat together every 650 rows, so the 3000 rows
  // hold 650 different texts.
  for (std::uint32_t r = 0; r < 3000; ++r) {
    cells.push_back(integer(r, 0, r));
    cells.push_back(text(r, 1, std::string(100 + r % 50, 'a' + r % 26)));
  }
  return cells;
}

// 536870911 is 2^29 - 1, the largest value of a signed 30-bit integer, as RK numbers hold them. In
// the Unicode case the emoji takes a surrogate pair in UTF-16, and columns 299 and 300 lie beyond
// what one byte can count.
INSTANTIATE_TEST_SUITE_P(
    Workbooks, XlsbAgainstXlsx,
    testing::Values(XlsbCase{"Sample", sample_workbook()},
                    XlsbCase{"DatesAndNumbers",
                             {{"N",
                               false,
                               {date_serial(0, 0, 45292), date_serial(0, 1, 45292.75), number(1, 0, -0.5),
                                integer(1, 1, 536870911), error(2, 0, "#NAME?"), error(2, 1, "#NUM!")}}}},
                    XlsbCase{"Unicode", {{"Résumé 表", false, {text(0, 300, "😀 emoji"), formula_text(1, 299, "ü")}}}},
                    XlsbCase{"ManyRows", {{"Big", false, many_rows()}}}),
    [](const auto& info) { return info.param.name; });

// The file has the .xlsb extension but XLSX content, so the refusal must come from what the
// package holds and not from its name.
TEST(XlsbWorkbook, AnXlsxIsNotABinaryWorkbook) {
  test::TempDir dir;
  write_xlsx(dir.path() / "b.xlsb", sample_workbook());
  auto workbook = open_xlsb(dir.path() / "b.xlsb");
  ASSERT_FALSE(workbook);
  EXPECT_EQ(workbook.error().message, "Cannot detect file format");
}

// The binary literals carry explicit lengths because they contain zero bytes, at which a plain
// conversion to a string would stop. The relationship id is split before its "1", since \0
// followed directly by 1 would be read as the single octal escape \01.
TEST(XlsbWorkbook, ACutRecordIsAnError) {
  test::TempDir dir;
  fs::path path = dir.path() / "b.xlsb";
  write_xlsb(path, sample_workbook());
  // Rewrite the first sheet with a record that claims more bytes than follow.
  write_zip(dir.path() / "cut.xlsb",
            {{"_rels/.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
              "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"xl/workbook.bin\"/></Relationships>"},
             {"xl/workbook.bin", std::string("\x9C\x01\x1A", 3) + std::string(8, '\0') +
                                     std::string("\x04\x00\x00\x00r\0I\0d\0"
                                                 "1\0",
                                                 12) +
                                     std::string("\x01\x00\x00\x00S\0", 6)},
             {"xl/_rels/workbook.bin.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
              "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"s.bin\"/></Relationships>"},
             {"xl/s.bin", std::string("\x05\x10\x00\x00", 4)}});
  auto workbook = open_xlsb(dir.path() / "cut.xlsb");
  // Opening must succeed, and the sheet name must be known, although the sheet part is cut: the
  // damage shows up only when the sheet is read for the Markdown. The message then names both the
  // sheet and the part.
  ASSERT_TRUE(workbook) << workbook.error().message;
  ASSERT_EQ((*workbook)->sheet_names(), std::vector<std::string>{"S"});
  auto markdown = workbook_markdown(**workbook);
  ASSERT_FALSE(markdown);
  EXPECT_EQ(markdown.error().message, "Could not read sheet S: xl/s.bin is cut short");
}

}  // namespace
}  // namespace documents::spreadsheet
