/*
 * Checks the XLS reader on workbooks built in memory. Most tests go through `markdown_of`, where
 * test sheets become BIFF8 records, the records a compound file, the file an open workbook, and
 * the workbook one Markdown text that is compared whole. The parameterized cases vary the cells
 * and the way shared strings are split over records. The other tests expect a given error message,
 * or read the cells of a large sheet directly without Markdown.
 */
#include "documents/spreadsheet/xls_reader.hpp"

#include <gtest/gtest.h>

#include "documents/spreadsheet/spreadsheet_markdown.hpp"
#include "documents/spreadsheet/workbook_writers.hpp"

namespace documents::spreadsheet {
namespace {

using namespace test::sheets;

// Errors from opening and from rendering come back in the same result, so a test that expects a
// failure learns only the message, not which of the two steps gave it.
core::Expected<std::string> markdown_of(const std::vector<TestSheet>& sheets, const XlsOptions& options = {}) {
  auto workbook = open_xls_bytes(compound_file({{"Workbook", xls_workbook_stream(sheets, options)}}));
  if (!workbook) return std::unexpected(workbook.error());
  return workbook_markdown(**workbook);
}

struct XlsCase {
  std::string name;
  std::vector<TestSheet> sheets;
  XlsOptions options;
  std::string markdown;
};

class XlsCells : public testing::TestWithParam<XlsCase> {};

TEST_P(XlsCells, ReadTheBiffRecords) {
  auto markdown = markdown_of(GetParam().sheets, GetParam().options);
  ASSERT_TRUE(markdown) << markdown.error().message;
  EXPECT_EQ(*markdown, GetParam().markdown);
}

// "Grüße" fits in one byte per character, the Japanese text does not, and the rich text adds
// formatting runs. Three cases share these cells and one expected Markdown, because the way the
// table is cut must not change the text.
const std::vector<TestSheet> kStrings = {{"Text",
                                          false,
                                          {text(0, 0, "first string"), text(0, 1, "Grüße"),
                                           rich(1, 0, {"rich ", "runs ", "here"}), text(1, 1, "日本語のテキスト")}}};
const std::string kStringsMarkdown =
    "## Text\n\n| first string | Grüße |\n| --- | --- |\n| rich runs here | 日本語のテキスト |\n\n";

// In the first case row 0 has two cells and row 1 has three, so the header line ends in a blank
// column. Dates stay bare serials: 45292.5 is not turned into a date with a time.
INSTANTIATE_TEST_SUITE_P(
    Records, XlsCells,
    testing::Values(XlsCase{"DatesAsSerialsAndRkIntegers",
                            {{"D",
                              false,
                              {date_serial(0, 0, 45292), date_serial(0, 1, 45292.5), integer(1, 0, -3),
                               integer(1, 1, 4), integer(1, 2, 5)}}},
                            {},
                            "## D\n\n| 45292 | 45292.5 |  |\n| --- | --- | --- |\n| -3 | 4 | 5 |\n\n"},
                    XlsCase{"SharedStringsInOneRecord", kStrings, {}, kStringsMarkdown},
                    // Records of 20 bytes cut strings in their characters; the continued part may switch to UTF-16.
                    XlsCase{"SharedStringsAcrossContinueRecords", kStrings, {.sst_record_limit = 20}, kStringsMarkdown},
                    XlsCase{"ContinuedCharactersWidened",
                            kStrings,
                            {.sst_record_limit = 20, .widen_continued = true},
                            kStringsMarkdown},
                    XlsCase{"UnicodeSheetName",
                            {{"Übersicht 表", false, {boolean(0, 0, true)}}},
                            {},
                            "## Übersicht 表\n\n| true |\n| --- |\n\n"}),
    [](const auto& info) { return info.param.name; });

TEST(XlsWorkbook, RefusesAnEncryptedWorkbook) {
  auto markdown = markdown_of(sample_workbook(), {.encrypted = true});
  ASSERT_FALSE(markdown);
  EXPECT_EQ(markdown.error().message, "The workbook is encrypted");
}

// The container itself is well formed; only the stream name differs. At 5000 bytes the stream also
// lies in regular sectors, not in the mini stream.
TEST(XlsWorkbook, ACompoundFileWithoutWorkbookStreamIsNoWorkbook) {
  auto workbook = open_xls_bytes(compound_file({{"WordDocument", std::string(5000, '\0')}}));
  ASSERT_FALSE(workbook);
  EXPECT_EQ(workbook.error().message, "Cannot detect file format");
}

TEST(XlsWorkbook, ACutSharedStringTableIsDamage) {
  std::string stream = xls_workbook_stream(kStrings);
  // Claim more unique strings than the SST holds.
  auto at = stream.find(std::string("\xFC\x00", 2));
  ASSERT_NE(at, std::string::npos);
  // Offset 8 skips the record's two-byte id, two-byte size and four-byte total count, and so
  // reaches the low byte of the unique count. The table holds four strings and now claims nine, so
  // the reader runs out of data after the fourth.
  stream[at + 8] = 9;
  auto workbook = open_xls_bytes(compound_file({{"Workbook", stream}}));
  ASSERT_FALSE(workbook);
  EXPECT_EQ(workbook.error().message, "The workbook is damaged: the shared strings are cut short");
}

}  // namespace
}  // namespace documents::spreadsheet

namespace documents::spreadsheet {
namespace {

TEST(XlsWorkbook, ReadsALargeStreamFromRegularSectors) {
  std::vector<test::sheets::TestCell> cells;
  for (std::uint32_t r = 0; r < 2000; ++r) {
    cells.push_back(test::sheets::integer(r, 0, r));
    cells.push_back(test::sheets::text(r, 1, "row " + std::to_string(r)));
  }
  std::string stream = test::sheets::xls_workbook_stream({{"Big", false, cells}});
  // Guards the premise of the test: a stream under 4096 bytes would go to the mini stream and
  // leave the regular sectors untested.
  ASSERT_GT(stream.size(), 4096u);
  auto workbook = open_xls_bytes(test::sheets::compound_file({{"Workbook", stream}}));
  ASSERT_TRUE(workbook) << workbook.error().message;
  auto sheet = (*workbook)->read_sheet("Big");
  ASSERT_TRUE(sheet) << sheet.error().message;
  // Each row gives two cells in row order, so row 1999 has its number at index 2 * 1999 = 3998 and
  // its text at 3999. `std::get` throws on another type, which also checks that the number was
  // read as an integer.
  ASSERT_EQ(sheet->cells.size(), 4000u);
  EXPECT_EQ(std::get<std::int64_t>(sheet->cells[3998].value), 1999);
  EXPECT_EQ(spreadsheet_cell_text(sheet->cells[3999].value), "row 1999");
}

}  // namespace
}  // namespace documents::spreadsheet
