/*
 * Checks open_workbook and workbook_markdown against workbooks generated in four formats.
 * EveryFormat runs the same cells through each writer and expects identical Markdown and sheet
 * order. ReaderChoice pairs file names with contents to pin down when the extension selects the
 * reader and when the content does. Both go through markdown_of, which joins opening and
 * rendering.
 */
#include "documents/spreadsheet/workbook.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "documents/spreadsheet/spreadsheet_markdown.hpp"
#include "documents/spreadsheet/workbook_writers.hpp"
#include "support/temp_dir.hpp"

namespace documents::spreadsheet {
namespace {

namespace fs = std::filesystem;
using Writer = std::function<void(const fs::path&, const std::vector<test::sheets::TestSheet>&)>;

struct FormatCase {
  std::string name;
  std::string extension;
  Writer write;
};

// The lambdas give the writers one common signature: write_xls also takes options, and a
// std::function built straight from it could not use a default argument.
const Writer kXlsx = [](const fs::path& p, const auto& s) { test::sheets::write_xlsx(p, s); };
const Writer kOds = [](const fs::path& p, const auto& s) { test::sheets::write_ods(p, s); };
const Writer kXls = [](const fs::path& p, const auto& s) { test::sheets::write_xls(p, s); };
const Writer kXlsb = [](const fs::path& p, const auto& s) { test::sheets::write_xlsb(p, s); };

// An open error is passed on unchanged, so tests see the bare reader message without the prefix
// spreadsheet_to_markdown adds. The double dereference goes through the Expected and then the
// pointer it holds.
core::Expected<std::string> markdown_of(const fs::path& path) {
  auto workbook = open_workbook(path);
  if (!workbook) return std::unexpected(workbook.error());
  return workbook_markdown(**workbook);
}

class EveryFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(EveryFormat, GivesTheSameMarkdownForTheSameCells) {
  test::TempDir dir;
  fs::path path = dir.path() / ("book." + GetParam().extension);
  GetParam().write(path, test::sheets::sample_workbook());
  auto markdown = markdown_of(path);
  ASSERT_TRUE(markdown) << markdown.error().message;
  EXPECT_EQ(*markdown, test::sheets::kSampleMarkdown);
}

// The names are out of alphabetical order, so a reader that sorted them would give Alpha, Mid,
// Zeta and fail. Hidden and empty sheets must be listed too.
TEST_P(EveryFormat, ListsHiddenWorksheetsInWorkbookOrder) {
  test::TempDir dir;
  fs::path path = dir.path() / ("book." + GetParam().extension);
  GetParam().write(path, {{"Zeta", true, {}}, {"Alpha", false, {test::sheets::text(0, 0, "x")}}, {"Mid", true, {}}});
  auto workbook = open_workbook(path);
  ASSERT_TRUE(workbook) << workbook.error().message;
  EXPECT_EQ((*workbook)->sheet_names(), (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
}

TEST_P(EveryFormat, IsRecognisedByContentUnderAnUnknownExtension) {
  test::TempDir dir;
  // An extension that names no reader: every reader is tried in turn.
  fs::path upper = dir.path() / "MyBook.BOOK";
  GetParam().write(upper, test::sheets::sample_workbook());
  auto markdown = markdown_of(upper);
  ASSERT_TRUE(markdown) << markdown.error().message;
  EXPECT_EQ(*markdown, test::sheets::kSampleMarkdown);
}

INSTANTIATE_TEST_SUITE_P(Readers, EveryFormat,
                         testing::Values(FormatCase{"xlsx", "xlsx", kXlsx}, FormatCase{"ods", "ods", kOds},
                                         FormatCase{"xls", "xls", kXls}, FormatCase{"xlsb", "xlsb", kXlsb}),
                         [](const auto& info) { return info.param.name; });

// One file name with its content and expected result; name must be unique, as it becomes the
// test's suffix.
struct ExtensionCase {
  std::string name;
  std::string file_name;
  Writer write;       // none: a text file
  std::string error;  // empty: the sample's Markdown
};

class ReaderChoice : public testing::TestWithParam<ExtensionCase> {};

TEST_P(ReaderChoice, FollowsTheLowerCaseExtensionElseTheContent) {
  test::TempDir dir;
  fs::path path = dir.path() / GetParam().file_name;
  // An empty std::function, made from nullptr in the table, tests false and selects the plain text
  // file.
  if (GetParam().write) {
    GetParam().write(path, test::sheets::sample_workbook());
  } else {
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fputs("just some text\n", out);
    std::fclose(out);
  }
  auto markdown = markdown_of(path);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, test::sheets::kSampleMarkdown);
  } else {
    ASSERT_FALSE(markdown);
    EXPECT_EQ(markdown.error().message, GetParam().error);
  }
}

// A known lower-case extension binds the file to its reader with no fallback: an ODS file named
// t.xlsx fails although its content is readable. MyBook.XLS and a name without extension succeed
// through their content. XlsxNamedXlsb and XlsxNamedOds also show that being a zip archive is not
// enough.
INSTANTIATE_TEST_SUITE_P(Extensions, ReaderChoice,
                         testing::Values(ExtensionCase{"xlsm", "book.xlsm", kXlsx, ""},
                                         ExtensionCase{"xlam", "book.xlam", kXlsx, ""},
                                         ExtensionCase{"xla", "book.xla", kXls, ""},
                                         ExtensionCase{"CapitalXlsx", "MyBook.XLSX", kXlsx, ""},
                                         ExtensionCase{"CapitalXlsIsSniffed", "MyBook.XLS", kXls, ""},
                                         ExtensionCase{"NoExtension", "book", kOds, ""},
                                         ExtensionCase{"TextNamedXlsx", "t.xlsx", nullptr, "Cannot detect file format"},
                                         ExtensionCase{"TextNamedXls", "t.xls", nullptr, "Cannot detect file format"},
                                         ExtensionCase{"TextNamedOds", "t.ods", nullptr, "Cannot detect file format"},
                                         ExtensionCase{"TextUnknown", "t.sheet", nullptr, "Cannot detect file format"},
                                         ExtensionCase{"XlsxNamedXlsb", "t.xlsb", kXlsx, "Cannot detect file format"},
                                         ExtensionCase{"XlsxNamedOds", "t.ods", kXlsx, "Cannot detect file format"},
                                         ExtensionCase{"OdsNamedXlsx", "t.xlsx", kOds, "Cannot detect file format"},
                                         ExtensionCase{"XlsNamedXlsx", "t.xlsx", kXls, "Cannot detect file format"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace documents::spreadsheet
