/*
 * Writes OpenDocument spreadsheets to a temporary folder, opens them with open_ods and checks the
 * rendered Markdown or the cells read. Most cases supply just the table rows, which
 * content_with_table wraps into a complete content document with one sheet. Others cover huge
 * repeat counts, a package of another kind, and dates produced by the sample writer.
 */
#include "documents/spreadsheet/ods_reader.hpp"

#include <gtest/gtest.h>

#include "documents/spreadsheet/spreadsheet_markdown.hpp"
#include "documents/spreadsheet/workbook_writers.hpp"
#include "support/temp_dir.hpp"

namespace documents::spreadsheet {
namespace {

namespace fs = std::filesystem;

// Declares the prefixes the cases use, so rows can be given as bare fragments. The sheet is named
// "S", and both the expected heading and the read_sheet call below depend on that name.
std::string content_with_table(const std::string& rows) {
  return "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
         "<office:body><office:spreadsheet><table:table table:name=\"S\">" +
         rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

struct OdsCase {
  std::string name;
  std::string rows;
  std::string table;  // the Markdown after "## S\n\n"
};

class OdsCells : public testing::TestWithParam<OdsCase> {};

TEST_P(OdsCells, ReadValueTypesAndRepeats) {
  test::TempDir dir;
  fs::path path = dir.path() / "b.ods";
  test::sheets::write_ods_content(path, content_with_table(GetParam().rows));
  // The file stays on disk while the workbook is in use: dir is declared first and is therefore
  // destroyed last, after the workbook is gone.
  auto workbook = open_ods(path);
  ASSERT_TRUE(workbook) << workbook.error().message;
  auto markdown = workbook_markdown(**workbook);
  ASSERT_TRUE(markdown) << markdown.error().message;
  EXPECT_EQ(*markdown, "## S\n\n" + GetParam().table);
}

// One row element that stands for 1048576 rows of 16384 empty cells, over 17 billion in all. A
// reader that expanded the repeats would run out of time or memory, so the cases using it also
// test that empty cells are not stored.
const std::string kEmptyMillion =
    "<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell "
    "table:number-columns-repeated=\"16384\"/></table:table-row>";

// Typed attributes win over the displayed text: "2,5" with the value 2.50 gives 2.5, and "attr"
// beats "shown". An error cell is the exception and gives its text instead of the stored 0.
// Paragraphs join with a space, text:s adds its count of spaces, and annotations are left out. A
// cell without a value type is empty, and since leading empty columns are dropped, the 1 beside it
// becomes the first column. Covered cells still give their value, and rows inside groups and
// header sections are read like others.
INSTANTIATE_TEST_SUITE_P(
    Cells, OdsCells,
    testing::Values(
        OdsCase{"ValueTypes",
                "<table:table-row>"
                "<table:table-cell office:value-type=\"float\" "
                "office:value=\"2.50\"><text:p>2,5</text:p></table:table-cell>"
                "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>"
                "<table:table-cell office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"-3\"/>"
                "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
                "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-01\"/>"
                "<table:table-cell office:value-type=\"time\" office:time-value=\"PT12H30M00S\"/>"
                "</table:table-row>",
                "| 2.5 | 0.25 | -3 | true | 2024-01-01 | PT12H30M00S |\n| --- | --- | --- | --- | --- | --- |\n\n"},
        OdsCase{"TextOfParagraphsSpacesAndNotes",
                "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"2\"/>b"
                "<text:span>c</text:span></text:p><text:p>d<text:tab/>e</text:p>"
                "<office:annotation><text:p>note</text:p></office:annotation></table:table-cell>"
                "<table:table-cell office:value-type=\"string\" office:string-value=\"attr\"><text:p>shown</text:p>"
                "</table:table-cell></table:table-row>",
                "| a  bc d\te | attr |\n| --- | --- |\n\n"},
        OdsCase{"ErrorCell",
                "<table:table-row><table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" "
                "office:value=\"0\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
                "</table:table-row>",
                "| #DIV/0! |\n| --- |\n\n"},
        OdsCase{"CellWithoutValueTypeIsEmpty",
                "<table:table-row><table:table-cell><text:p>ignored</text:p></table:table-cell>"
                "<table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>",
                "| 1 |\n| --- |\n\n"},
        OdsCase{
            "RepeatedRowsAndColumnsOfValues",
            "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"2\"/>"
            "<table:table-cell office:value-type=\"float\" office:value=\"7\" table:number-columns-repeated=\"2\"/>"
            "</table:table-row>" +
                kEmptyMillion,
            "| 7 | 7 |\n| --- | --- |\n| 7 | 7 |\n\n"},
        OdsCase{
            "MillionEmptyRowsBetweenValuesCostNothing",
            "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>" +
                kEmptyMillion + kEmptyMillion +
                "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"2\"/></table:table-row>",
            "| 1 |\n| --- |\n| 2 |\n\n"},
        OdsCase{"RowsInGroupsAndHeaders",
                "<table:table-header-rows><table:table-row><table:table-cell office:value-type=\"string\">"
                "<text:p>h</text:p></table:table-cell></table:table-row></table:table-header-rows>"
                "<table:table-row-group><table:table-row><table:covered-table-cell office:value-type=\"float\" "
                "office:value=\"5\"/></table:table-row></table:table-row-group>",
                "| h |\n| --- |\n| 5 |\n\n"}),
    [](const auto& info) { return info.param.name; });

TEST(OdsRepeats, ARowRepeatedAMillionTimesIsNotExpanded) {
  test::TempDir dir;
  fs::path path = dir.path() / "b.ods";
  // A single value followed by the huge empty block. Reading the sheet directly shows what was
  // stored, which the Markdown could not, because trailing empty rows do not appear there.
  test::sheets::write_ods_content(
      path, content_with_table("<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
                               "</table:table-row>" +
                               kEmptyMillion));
  auto workbook = open_ods(path);
  ASSERT_TRUE(workbook);
  auto sheet = (*workbook)->read_sheet("S");
  ASSERT_TRUE(sheet) << sheet.error().message;
  // Just the one real cell is held, so empty repeats take no room in the sheet.
  EXPECT_EQ(sheet->cells.size(), 1u);
}

TEST(OdsPackage, IsRefusedWhenItIsAnotherOpenDocument) {
  test::TempDir dir;
  fs::path path = dir.path() / "b.ods";
  // A well-formed ZIP with both entries present, but its mimetype names a text document. The
  // refusal comes from open_ods itself, before any sheet is asked for.
  test::sheets::write_zip(path, {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<x/>"}});
  auto workbook = open_ods(path);
  ASSERT_FALSE(workbook);
  EXPECT_EQ(workbook.error().message, "Cannot detect file format");
}

TEST(OdsSheets, DatesOfTheSampleAreIsoText) {
  test::TempDir dir;
  fs::path path = dir.path() / "b.ods";
  // The serial 45292 is written as a date cell and must come back as the ISO text 2024-01-01. A
  // plain double with the same number would be rendered as "45292", so the date type has to
  // survive the round trip through the file.
  test::sheets::write_ods(path, {{"D", false, {test::sheets::date_serial(0, 0, 45292)}}});
  auto workbook = open_ods(path);
  ASSERT_TRUE(workbook);
  auto markdown = workbook_markdown(**workbook);
  ASSERT_TRUE(markdown);
  EXPECT_EQ(*markdown, "## D\n\n| 2024-01-01 |\n| --- |\n\n");
}

}  // namespace
}  // namespace documents::spreadsheet
