/*
 * Checks the XLSX reader on small packages whose XML is written by hand, so that each case
 * controls the exact markup of its cells. `write_one_sheet` puts a fragment of sheet data and
 * shared strings into a fixed package, which is then opened and rendered as Markdown. One
 * parameterized suite compares the resulting table, the other the error message. In both suites
 * opening must succeed, because faults in cells are reported only when the sheet is read.
 */
#include "documents/spreadsheet/xlsx_reader.hpp"

#include <gtest/gtest.h>

#include "documents/spreadsheet/spreadsheet_markdown.hpp"
#include "documents/spreadsheet/workbook_writers.hpp"
#include "support/temp_dir.hpp"

namespace documents::spreadsheet {
namespace {

namespace fs = std::filesystem;

// The default namespace of the workbook, shared strings and worksheet parts. Its length counts in
// the column number that the broken XML case expects.
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the namespace of the `r:id` attributes and as the stem of the relationship types,
// which add "/worksheet", "/chartsheet" and so on.
constexpr std::string_view kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook of one worksheet "S" with this sheetData and these shared string items, and a chart
// sheet "Chart" that is no worksheet.
void write_one_sheet(const fs::path& path, const std::string& sheet_data, const std::string& strings) {
  // The targets take two forms on purpose of coverage: "worksheets/s.xml" is relative to the
  // folder of the workbook part, "/xl/strings.xml" starts at the package root.
  std::string rels =
      std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
      "<Relationship Id=\"rId1\" Type=\"" + std::string(kRel) + "/worksheet\" Target=\"worksheets/s.xml\"/>" +
      "<Relationship Id=\"rId2\" Type=\"" + std::string(kRel) + "/chartsheet\" Target=\"chartsheets/c.xml\"/>" +
      "<Relationship Id=\"rId3\" Type=\"" + std::string(kRel) +
      "/sharedStrings\" Target=\"/xl/strings.xml\"/></Relationships>";
  // The chart sheet comes first in the workbook, so a reader that simply took the first sheet
  // would fail. The fragments go in unescaped, which lets a case supply broken XML. The package
  // has no styles part, so the `s` attributes in the date case point to no style.
  test::sheets::write_zip(
      path, {{"_rels/.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" +
                  std::string(kRel) +
                  "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                  "</Relationships>"},
             {"xl/workbook.xml", "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + std::string(kRel) +
                                     "\"><sheets><sheet name=\"Chart\" sheetId=\"2\" r:id=\"rId2\"/>"
                                     "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
             {"xl/_rels/workbook.xml.rels", rels},
             {"xl/strings.xml", "<sst xmlns=\"" + std::string(kMain) + "\">" + strings + "</sst>"},
             {"xl/chartsheets/c.xml", "<chartsheet/>"},
             {"xl/worksheets/s.xml", "<worksheet xmlns=\"" + std::string(kMain) + "\"><sheetData>" + sheet_data +
                                         "</sheetData></worksheet>"}});
}

struct XlsxCase {
  std::string name;
  std::string sheet_data;
  std::string strings;
  std::string table;  // the Markdown after "## S\n\n"
};

class XlsxCells : public testing::TestWithParam<XlsxCase> {};

// The check of the sheet names runs for each case and shows that "Chart" is left out of the list,
// not merely rendered as empty.
TEST_P(XlsxCells, ReadEveryCellType) {
  test::TempDir dir;
  fs::path path = dir.path() / "b.xlsx";
  write_one_sheet(path, GetParam().sheet_data, GetParam().strings);
  auto workbook = open_xlsx(path);
  ASSERT_TRUE(workbook) << workbook.error().message;
  EXPECT_EQ((*workbook)->sheet_names(), std::vector<std::string>{"S"});
  auto markdown = workbook_markdown(**workbook);
  ASSERT_TRUE(markdown) << markdown.error().message;
  EXPECT_EQ(*markdown, "## S\n\n" + GetParam().table);
}

// Many cells have no `r` attribute, so their place follows from their order. In the escape case
// _x000D_ and _x000A_ become a carriage return and a line feed, each shown as a space, hence two
// spaces in "a  bA". With only C3 and E5 filled, the table spans columns C to E: the empty column
// D stays, the empty row 4 gets no line. A formula without a value does not widen the range, so B1
// alone makes a table of one column.
INSTANTIATE_TEST_SUITE_P(
    Cells, XlsxCells,
    testing::Values(
        XlsxCase{"DatesAsSerials",
                 "<row r=\"1\"><c r=\"A1\" s=\"3\"><v>45292</v></c><c r=\"B1\" s=\"4\"><v>45292.5</v></c></row>", "",
                 "| 45292 | 45292.5 |\n| --- | --- |\n\n"},
        XlsxCase{"IsoDateText", "<row><c t=\"d\"><v>2024-01-01T00:00:00</v></c></row>", "",
                 "| 2024-01-01T00:00:00 |\n| --- |\n\n"},
        XlsxCase{"RichRunsWithoutPhonetic", "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>",
                 "<si><t>plain</t></si><si><r><rPr><b/></rPr><t>Bo</t></r><r><t xml:space=\"preserve\">ld x</t></r>"
                 "<rPh sb=\"0\" eb=\"2\"><t>PHONETIC</t></rPh></si>",
                 "| plain | Bold x |\n| --- | --- |\n\n"},
        XlsxCase{"InlineAndFormulaStrings",
                 "<row><c t=\"inlineStr\"><is><t>in</t></is></c><c t=\"str\"><f>A1</f><v>calc</v></c></row>", "",
                 "| in | calc |\n| --- | --- |\n\n"},
        XlsxCase{"BooleansAndErrors",
                 "<row><c t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c><c t=\"e\"><v>#REF!</v></c>"
                 "<c t=\"e\"><v>#GETTING_DATA</v></c></row>",
                 "", "| true | false | #REF! | #DATA! |\n| --- | --- | --- | --- |\n\n"},
        XlsxCase{"EscapedCharacters", "<row><c t=\"inlineStr\"><is><t>a_x000D__x000A_b_x0041_</t></is></c></row>", "",
                 "| a  bA |\n| --- |\n\n"},
        XlsxCase{"UsedRangeIsTheBoundingBox",
                 "<row r=\"3\"><c r=\"C3\"><v>1</v></c></row><row r=\"5\"><c r=\"E5\"><v>2</v></c></row>", "",
                 "| 1 |  |  |\n| --- | --- | --- |\n|  |  | 2 |\n\n"},
        XlsxCase{"FormulaWithoutValueIsEmpty", "<row><c r=\"A1\"><f>1+1</f></c><c r=\"B1\"><v>7</v></c></row>", "",
                 "| 7 |\n| --- |\n\n"},
        XlsxCase{"NoCells", "", "", "_Empty sheet_\n\n"}),
    [](const auto& info) { return info.param.name; });

struct XlsxFailure {
  std::string name;
  std::string sheet_data;
  std::string error;
};

class XlsxBadCells : public testing::TestWithParam<XlsxFailure> {};

TEST_P(XlsxBadCells, FailTheSheetWithATextThatNamesTheFault) {
  test::TempDir dir;
  fs::path path = dir.path() / "b.xlsx";
  // One shared string means that 0 is the only valid index, so the case that asks for index 5 is
  // out of range.
  write_one_sheet(path, GetParam().sheet_data, "<si><t>only</t></si>");
  auto workbook = open_xlsx(path);
  ASSERT_TRUE(workbook) << workbook.error().message;
  auto markdown = workbook_markdown(**workbook);
  ASSERT_FALSE(markdown);
  EXPECT_EQ(markdown.error().message, GetParam().error);
}

// "12abc" must fail as a whole although it begins with a valid number. Column 107 counts from 1 on
// the single line of the part: 88 characters of wrapper up to and including <sheetData>, 16 of
// <row><c><v>1</v>, then the two of "</", so the name of the mismatched tag starts at 107. A
// change to the wrapper in `write_one_sheet` moves this number.
INSTANTIATE_TEST_SUITE_P(
    Faults, XlsxBadCells,
    testing::Values(
        XlsxFailure{"SharedStringOutOfRange", "<row><c t=\"s\"><v>5</v></c></row>",
                    "Could not read sheet S: Invalid shared string index 5"},
        XlsxFailure{"BadNumber", "<row><c><v>12abc</v></c></row>", "Could not read sheet S: Invalid number 12abc"},
        XlsxFailure{"BadReference", "<row><c r=\"1A\"><v>1</v></c></row>",
                    "Could not read sheet S: Invalid cell reference 1A"},
        XlsxFailure{"BrokenXml", "<row><c><v>1</v></row>",
                    "Could not read sheet S: Could not parse xl/worksheets/s.xml: mismatched tag at line 1, "
                    "column 107"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace documents::spreadsheet
