/*
 * Checks the route that renders PDF pages to JPEG with pdftoppm and packs them into a Word file.
 * Most tests put a shell script ahead on PATH in place of the renderer, then send a PDF through
 * run, which collects the progress reports. After each conversion run also checks that no working
 * files remain and that a failure has written no output. The pauses in the scripts are tuned to
 * the poll interval and time limits, so they must be changed together.
 */
#include "documents/pdf_to_word.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <tuple>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_home.hpp"

namespace documents {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Report = std::tuple<std::uint32_t, std::uint32_t, bool>;

TEST(PdfinfoPageCount, TakesTheFirstLineWithACountAboveZero) {
  EXPECT_EQ(page_count_from_pdfinfo("Title: x\nPages:          3\n"), 3u);
  // A zero count does not end the search, and leading spaces and a plus sign are accepted.
  EXPECT_EQ(page_count_from_pdfinfo("Pages: 0\n  Pages: +7  \n"), 7u);
  EXPECT_EQ(page_count_from_pdfinfo("Pages: many\nPages: 2"), 2u);
  // The key is case-sensitive, a negative count is refused, and 4294967296 is one more than 32
  // bits can hold, so no line is left.
  EXPECT_EQ(page_count_from_pdfinfo("pages: 3\nPages: -1\nPages: 4294967296\n"), std::nullopt);
}

// Each test gets its own temporary folder (TMPDIR) and a folder of fake programs ahead on PATH.
class PdfToWord : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp());
    fs::create_directories(bin());
    ::setenv("TMPDIR", tmp().c_str(), 1);
    // Kept unchanged for the whole test: fake_renderer builds each new PATH from it, so repeated
    // calls do not stack up, and TearDown puts it back.
    m_path = std::getenv("PATH");
    test::write_image(jpeg(), 60, 80);
    test::write_image(dir.path() / "page.png", 60, 80);
  }
  void TearDown() override {
    ::setenv("PATH", m_path.c_str(), 1);
    ::unsetenv("TMPDIR");
  }
  fs::path tmp() const { return dir.path() / "tmp"; }
  fs::path bin() const { return dir.path() / "bin"; }
  fs::path jpeg() const { return dir.path() / "page.jpg"; }

  // A pdftoppm that runs `body` with $prefix set to its output prefix.
  void fake_renderer(const std::string& body) {
    // pdftoppm takes its output prefix as the last argument, which the loop leaves in $last. A
    // second call in the same test overwrites the script.
    fs::path script = bin() / "pdftoppm";
    test::write_text(
        script, "#!/bin/sh\nfor last; do :; done\nprefix=\"$last\"\npage=\"" + jpeg().string() + "\"\n" + body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("PATH", (bin().string() + ":" + m_path).c_str(), 1);
  }
  fs::path pdf(std::size_t pages) {
    fs::path path = dir.path() / fmt::format("doc{}.pdf", pages);
    test::write_text_pdf(path, std::vector<std::string>(pages, "page"));
    return path;
  }
  // The default limits are short so that the tests of a hanging renderer end within seconds.
  core::Expected<void> run(const fs::path& source, std::vector<Report>* reports = nullptr,
                           RendererWatch watch = {.poll = 100ms, .start_limit = 2s, .stall_limit = 1s}) {
    auto result = pdf_to_word(
        source, target(),
        [&](std::uint32_t done, std::uint32_t total, bool packing) {
          if (reports) reports->emplace_back(done, total, packing);
        },
        watch);
    // Working folders are made below a folder named after the user id, which must be empty again
    // on success and on failure.
    EXPECT_EQ(test::count_entries(tmp() / fmt::format("kelto-{}", ::getuid())), 0u);
    if (!result) {
      EXPECT_FALSE(fs::exists(target()));
    }
    return result;
  }
  fs::path target() const { return dir.path() / "out.docx"; }

  test::TempDir dir;

 private:
  std::string m_path;
};

// Gives 0 for a file that does not open as a zip; otherwise each matching name adds one.
std::size_t media_count(const fs::path& docx) {
  int code = 0;
  zip_t* archive = zip_open(docx.c_str(), ZIP_RDONLY, &code);
  if (!archive) return 0;
  std::size_t count = 0;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    count += std::string(zip_get_name(archive, i, 0)).starts_with("word/media/");
  zip_discard(archive);
  return count;
}

TEST_F(PdfToWord, RendersWithTheRealRenderer) {
  std::vector<Report> reports;
  // The real renderer on a busy machine may take longer than the fakes' tight limits.
  ASSERT_TRUE(run(pdf(2), &reports, {.poll = 100ms, .start_limit = 15s, .stall_limit = 15s}).has_value());
  EXPECT_EQ(media_count(target()), 2u);
  EXPECT_EQ(reports.back(), Report(2, 2, true));
}

TEST_F(PdfToWord, ReportsEachPageAsItAppears) {
  // The pause of 0.6 seconds spans several polls, so each page is seen alone, yet it stays below
  // the stall limit of one second.
  fake_renderer("for n in 1 2 3; do cp \"$page\" \"$prefix-$n.jpg\"; sleep 0.6; done");
  std::vector<Report> reports;
  ASSERT_TRUE(run(pdf(3), &reports).has_value());
  // The last count is reported again with the flag set once packing begins.
  EXPECT_EQ(reports, (std::vector<Report>{{1, 3, false}, {2, 3, false}, {3, 3, false}, {3, 3, true}}));
  EXPECT_EQ(media_count(target()), 3u);
}

TEST_F(PdfToWord, ReportsPagesThatAppearTogetherOnce) {
  // One mv moves all three in at once, between two polls.
  fake_renderer(
      "mkdir \"$prefix.stage\"; for n in 1 2 3; do cp \"$page\" \"$prefix.stage/Page-$n.jpg\"; done; sleep 0.3\n"
      "mv \"$prefix.stage\"/* \"${prefix%/*}/\"; rmdir \"$prefix.stage\"; sleep 0.3");
  std::vector<Report> reports;
  // The script waits 0.3 seconds after the move, longer than the poll of 250 ms, so one poll sees
  // all three pages while the script still runs. Pages in the stage folder must not be counted.
  ASSERT_TRUE(run(pdf(3), &reports, {.poll = 250ms}).has_value());
  EXPECT_EQ(reports, (std::vector<Report>{{3, 3, false}, {3, 3, true}}));
}

TEST_F(PdfToWord, StopsARendererThatNeverStartsOrHangs) {
  // exec replaces the shell with sleep, so stopping the renderer's process stops the sleep itself
  // and leaves no child running.
  fake_renderer("exec sleep 60");
  // The stall limit is the longer one, so the message proves that the start limit applies while no
  // page has appeared.
  auto silent = run(pdf(2), nullptr, {.poll = 100ms, .start_limit = 2s, .stall_limit = 4s});
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error().message, "PDF rendering did not start within 2 seconds.");

  fake_renderer(
      "n=1; while [ $n -le 10 ]; do cp \"$page\" \"$prefix-$(printf %02d $n).jpg\"; n=$((n+1)); done\n"
      "exec sleep 60");
  std::vector<Report> reports;
  auto hung = run(pdf(40), &reports);
  ASSERT_FALSE(hung.has_value());
  EXPECT_EQ(hung.error().message, "PDF rendering stopped responding after 10 of 40 pages.");
  ASSERT_FALSE(reports.empty());
  // Only the last report is fixed, because the ten copies may be spread over more than one poll.
  EXPECT_EQ(reports.back(), Report(10, 40, false));
}

TEST_F(PdfToWord, FailuresOfTheRendererAreNamed) {
  struct Case {
    std::string body;
    std::size_t pages;
    std::string message;
  } cases[] = {
      {"cp \"$page\" \"$prefix-1.jpg\"; cp \"$page\" \"$prefix-2.jpg\"; sleep 0.5; exit 1", 5,
       "PDF page rendering stopped after 2 of 5 pages (exit code 1)."},
      {"n=1; while [ $n -le 12 ]; do cp \"$page\" \"$prefix-$(printf %02d $n).JPG\"; n=$((n+1)); done\n"
       "touch \"$prefix-13.png\" \"$prefix-14\"",
       11, "The PDF renderer returned 12 of 11 pages."},
      {"cp \"${page%.jpg}.png\" \"$prefix-1.jpg\"", 1, "The PDF renderer did not return JPEG pages."},
  };
  // The first script fails after two pages, and both are counted. The second delivers 12 files
  // ending in .JPG for 11 pages, while the .png file and the one without extension are left out.
  // The third gives PNG data the name of a JPEG, so the check must look at the content.
  for (const Case& c : cases) {
    fake_renderer(c.body);
    auto result = run(pdf(c.pages));
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().message, c.message);
  }
}

TEST_F(PdfToWord, APdfWithoutPagesStartsNoRenderer) {
  // The script leaves a file as soon as it runs, so the absence of that file proves it was not
  // started.
  fake_renderer("touch \"" + (dir.path() / "started").string() + "\"");
  auto result = run(pdf(0));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "No PDF pages were rendered.");
  EXPECT_FALSE(fs::exists(dir.path() / "started"));
}

TEST_F(PdfToWord, AnUnreadablePdfFailsWithTheLibrarysText) {
  fs::path bad = dir.path() / "bad.pdf";
  test::write_text(bad, "not a PDF at all");
  auto result = run(bad);
  ASSERT_FALSE(result.has_value());
  // Only the start is compared, since the rest of the message is the library's own text.
  EXPECT_TRUE(result.error().message.starts_with("Could not read " + bad.string() + ": ")) << result.error().message;
}

TEST_F(PdfToWord, PageFilesAreJpgInAnyCase) {
  fs::path folder = dir.path() / "pages";
  for (const char* name : {"Page-1.jpg", "Page-2.JPG", "Page-3.png", "Page-4", "Page-5.jpeg"})
    test::write_text(folder / name, "x");
  // Page-1.jpg and Page-2.JPG count; the extension .jpeg does not.
  EXPECT_EQ(collect_rendered_pages(folder).size(), 2u);
  EXPECT_TRUE(collect_rendered_pages(dir.path() / "absent").empty());
}

}  // namespace
}  // namespace documents
