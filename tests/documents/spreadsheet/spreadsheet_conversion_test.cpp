/*
 * Follows a CSV file through the route to PDF: the sheet becomes Markdown in a temporary folder, a
 * converter turns that into a PDF, and the PDF ends up beside the source or in a chosen folder.
 * FakeConverter takes the converter's place and records what it was given. The fixture points
 * TMPDIR into a private home, so leftover temporary folders can be counted after success and
 * failure alike.
 */
#include "documents/spreadsheet/spreadsheet_conversion.hpp"

#include <gtest/gtest.h>

#include "core/folders.hpp"
#include "support/test_home.hpp"

namespace documents::spreadsheet {
namespace {

namespace fs = std::filesystem;

// Stands in for Pandoc: writes "{stem}.pdf" in the folder holding the Markdown it was given.
struct FakeConverter {
  // Holds the Markdown's content, not its path, because the temporary folder is removed before the
  // tests look at it. An empty list proves that the converter was not called.
  std::vector<std::string> markdown_seen;
  // Empty means success; any other text is returned as the error, before a PDF is written.
  std::string fail_with;
  core::Expected<fs::path> operator()(const fs::path& source, std::string_view target, const fs::path& folder) {
    markdown_seen.push_back(test::slurp(source));
    EXPECT_EQ(target, "pdf");
    if (!fail_with.empty()) return core::fail(fail_with);
    fs::path out = folder / (source.stem().string() + ".pdf");
    test::write_text(out, "%PDF-1.4 fake");
    return out;
  }
};

class SpreadsheetToPdf : public testing::Test {
 protected:
  SpreadsheetToPdf() {
    ::setenv("TMPDIR", (m_home.root() / "tmp").c_str(), 1);
    // The folder has to exist before the code under test makes its own temporary folder inside it.
    fs::create_directories(m_home.root() / "tmp");
    m_source = m_home.root() / "in" / "report.csv";
    test::write_text(m_source, "a,b\n1,2\n");
  }
  ~SpreadsheetToPdf() override { ::unsetenv("TMPDIR"); }

  // What is left of "kelto-spreadsheet-" folders in the per-user temporary folder.
  std::size_t temporaries() {
    auto base = core::user_temp_dir();
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(*base)) {
      if (entry.path().filename().string().starts_with("kelto-spreadsheet-")) ++count;
    }
    return count;
  }

  test::TestHome m_home;
  fs::path m_source;
};

TEST_F(SpreadsheetToPdf, ConvertsTheMarkdownAndNamesThePdfAfterTheSource) {
  FakeConverter fake;
  // std::ref matters here: a converter passed by value would be copied, and markdown_seen would
  // fill up in the copy while this object stayed empty.
  auto pdf = spreadsheet_to_pdf(m_source, std::nullopt, std::ref(fake));
  ASSERT_TRUE(pdf) << pdf.error().message;
  EXPECT_EQ(*pdf, m_source.parent_path() / "report.pdf");
  EXPECT_TRUE(fs::exists(*pdf));
  EXPECT_EQ(fake.markdown_seen, std::vector<std::string>{"| a | b |\n| --- | --- |\n| 1 | 2 |\n"});
  // The PDF must carry the source's name and not that of the intermediate Markdown, which has
  // "(markdown)" in it.
  EXPECT_FALSE(fs::exists(m_source.parent_path() / "report (markdown).pdf"));
  EXPECT_EQ(temporaries(), 0u);
}

TEST_F(SpreadsheetToPdf, TakesTheNextNumberInTheOutputFolder) {
  FakeConverter fake;
  fs::path folder = m_home.root() / "out";
  // With report.pdf already taken, the result is "report 2.pdf" and the older file keeps its
  // content.
  test::write_text(folder / "report.pdf", "older");
  auto pdf = spreadsheet_to_pdf(m_source, folder, std::ref(fake));
  ASSERT_TRUE(pdf) << pdf.error().message;
  EXPECT_EQ(*pdf, folder / "report 2.pdf");
  EXPECT_EQ(test::slurp(folder / "report.pdf"), "older");
}

TEST_F(SpreadsheetToPdf, PassesTheConvertersFailureOnAndRemovesTheTemporaryFolder) {
  FakeConverter fake{.fail_with = "Pandoc failed: no engine"};
  auto pdf = spreadsheet_to_pdf(m_source, std::nullopt, std::ref(fake));
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().message, "Pandoc failed: no engine");
  EXPECT_EQ(temporaries(), 0u);
}

TEST_F(SpreadsheetToPdf, AMarkdownFailureEndsTheRouteBeforeTheConverter) {
  FakeConverter fake;
  // Line breaks alone hold no row, so the Markdown step fails and its message comes through
  // unchanged.
  test::write_text(m_source, "\n\n");
  auto pdf = spreadsheet_to_pdf(m_source, std::nullopt, std::ref(fake));
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().message, "The spreadsheet has no rows.");
  EXPECT_TRUE(fake.markdown_seen.empty());
  EXPECT_EQ(temporaries(), 0u);
}

TEST_F(SpreadsheetToPdf, OtherTargetsAreRefused) {
  FakeConverter fake;
  auto html = convert_spreadsheet(m_source, "html", std::nullopt, std::ref(fake));
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error().message, "Spreadsheets convert to Markdown or PDF, not html.");
  // The Markdown target succeeds without the converter, as the empty markdown_seen below confirms,
  // and its file name gets the "(markdown)" suffix.
  auto md = convert_spreadsheet(m_source, "md", std::nullopt, std::ref(fake));
  ASSERT_TRUE(md);
  EXPECT_EQ(md->filename(), "report (markdown).md");
  EXPECT_TRUE(fake.markdown_seen.empty());
}

}  // namespace
}  // namespace documents::spreadsheet
