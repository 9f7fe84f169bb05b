/*
 * Runs spreadsheet_to_markdown from a source file to the written Markdown. Each test puts a source
 * under the TestHome folder, converts it, then checks the returned path and text or the error
 * message. CSV and TSV sources are literal text, while workbooks come from the test::sheets
 * writers, one of them damaged by hand after it is built.
 */
#include "documents/spreadsheet/spreadsheet_markdown.hpp"

#include <gtest/gtest.h>

#include "documents/spreadsheet/workbook_writers.hpp"
#include "support/test_home.hpp"

namespace documents::spreadsheet {
namespace {

namespace fs = std::filesystem;

class SpreadsheetToMarkdown : public testing::Test {
 protected:
  fs::path file(const std::string& name, const std::string& content) {
    fs::path path = m_home.root() / "in" / name;
    test::write_text(path, content);
    return path;
  }
  // directory_iterator promises no order, so the names are sorted before they are compared with a
  // list.
  std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  test::TestHome m_home;
};

TEST_F(SpreadsheetToMarkdown, WritesTheCsvTableByteForByteBesideTheSource) {
  fs::path source = file("t.csv", "a,b\n1,2\n");
  auto written = spreadsheet_to_markdown(source, std::nullopt);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(*written, source.parent_path() / "t (markdown).md");
  EXPECT_EQ(test::slurp(*written), "| a | b |\n| --- | --- |\n| 1 | 2 |\n");
}

// The first output still exists when the second call runs, so the number is added after the
// closing bracket.
TEST_F(SpreadsheetToMarkdown, TakesTheNextNumberWhenTheNameIsTaken) {
  fs::path source = file("report.csv", "x\n");
  auto first = spreadsheet_to_markdown(source, std::nullopt);
  auto second = spreadsheet_to_markdown(source, std::nullopt);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->filename(), "report (markdown).md");
  EXPECT_EQ(second->filename(), "report (markdown) 2.md");
}

TEST_F(SpreadsheetToMarkdown, ReadsTsvInCapitalsWithTabs) {
  fs::path source = file("T.TSV", "a\tb,c\n");
  // The test does not make out/deeper; the converter has to. The comma stays inside one cell,
  // which shows that only the tab splits a row.
  auto written = spreadsheet_to_markdown(source, m_home.root() / "out" / "deeper");
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(*written, m_home.root() / "out" / "deeper" / "T (markdown).md");
  EXPECT_EQ(test::slurp(*written), "| a | b,c |\n| --- | --- |\n");
}

TEST_F(SpreadsheetToMarkdown, WritesEveryWorksheetOfAWorkbook) {
  fs::path source = m_home.root() / "in" / "t.xlsx";
  fs::create_directories(source.parent_path());
  test::sheets::write_xlsx(source, test::sheets::sample_workbook());
  auto written = spreadsheet_to_markdown(source, std::nullopt);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(test::slurp(*written), test::sheets::kSampleMarkdown);
}

// GoogleTest appends name to the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct FailureCase {
  std::string name;
  std::string file_name;
  std::string content;
  std::string error;
};

class SpreadsheetFailure : public SpreadsheetToMarkdown, public testing::WithParamInterface<FailureCase> {};

TEST_P(SpreadsheetFailure, LeavesNoFileBehind) {
  fs::path source = file(GetParam().file_name, GetParam().content);
  auto written = spreadsheet_to_markdown(source, std::nullopt);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, GetParam().error);
  // A partial or temporary output would show up here as a second name.
  EXPECT_EQ(names(source.parent_path()), std::vector<std::string>{GetParam().file_name});
}

// NoRows holds a UTF-8 byte order mark and two blank lines, so neither may count as a row. The
// byte 0xFF cannot occur in UTF-8. TextNamedXlsx expects the reader's own message behind a "Could
// not read spreadsheet: " prefix.
INSTANTIATE_TEST_SUITE_P(
    Failures, SpreadsheetFailure,
    testing::Values(FailureCase{"Numbers", "plan.Numbers", "x",
                                "Numbers files are not supported directly. Export as XLSX or CSV first."},
                    FailureCase{"NoRows", "t.csv", "\xEF\xBB\xBF\n\r\n", "The spreadsheet has no rows."},
                    FailureCase{"NotUtf8", "t.csv", "a,\xFF\n", "stream did not contain valid UTF-8"},
                    FailureCase{"TextNamedXlsx", "t.xlsx", "just text\n",
                                "Could not read spreadsheet: Cannot detect file format"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SpreadsheetToMarkdown, FailsWithoutWorksheets) {
  fs::path source = m_home.root() / "in" / "none.xlsx";
  fs::create_directories(source.parent_path());
  test::sheets::write_xlsx(source, {});
  auto written = spreadsheet_to_markdown(source, std::nullopt);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "The spreadsheet has no worksheets.");
}

TEST_F(SpreadsheetToMarkdown, OneUnreadableWorksheetFailsTheWholeConversion) {
  fs::path source = m_home.root() / "in" / "bad.xls";
  fs::create_directories(source.parent_path());
  // Good comes first, so a converter that wrote sheets as it went would already have output to
  // leave behind.
  std::string stream = test::sheets::xls_workbook_stream(
      {{"Good", false, {test::sheets::text(0, 0, "fine")}}, {"Bad", false, {test::sheets::text(0, 0, "x")}}});
  // The second sheet's LABELSST names string 0x7F7F7F7F.
  auto at = stream.rfind(std::string("\xFD\x00\x0A\x00", 4));
  ASSERT_NE(at, std::string::npos);
  // The index sits 10 bytes in: 4 of record type and size, then 2 each for row, column and the
  // fixed field from cell_header. Overwriting 4 bytes with 4 keeps the sheet offsets stored in the
  // stream valid.
  stream.replace(at + 10, 4, "\x7F\x7F\x7F\x7F");
  test::write_text(source, test::sheets::compound_file({{"Workbook", stream}}));
  auto written = spreadsheet_to_markdown(source, std::nullopt);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message,
            "Could not read sheet Bad: The workbook is damaged: a cell names a shared string that does not exist");
  EXPECT_EQ(names(source.parent_path()), std::vector<std::string>{"bad.xls"});
}

// A plain file stands where the parent folder should be, so making sub fails whatever the user's
// permissions are.
TEST_F(SpreadsheetToMarkdown, AnOutputFolderThatCannotBeMadeGivesTheNamingText) {
  fs::path source = file("t.csv", "a\n");
  test::write_text(m_home.root() / "blocker", "a file where a folder should be");
  auto written = spreadsheet_to_markdown(source, m_home.root() / "blocker" / "sub");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().message.starts_with("Could not create ")) << written.error().message;
}

}  // namespace
}  // namespace documents::spreadsheet
