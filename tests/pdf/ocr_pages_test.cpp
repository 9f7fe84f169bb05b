/*
 * Tests the rendering of a PDF into page images in a fresh folder under the captures folder, and
 * the cleanup that deletes such folders later. Cleanup is given page file paths, not a folder, so
 * it has to work out from each path which folder may go. The tests therefore feed it paths that
 * nearly qualify and look at what is still on disk. The fixture points XDG_DATA_HOME into a temp
 * directory, which keeps the real captures out of reach.
 */
#include "pdf/ocr_pages.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "core/folders.hpp"
#include "core/output_naming.hpp"
#include "files/media_fixture.hpp"
#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

class OcrPages : public ::testing::Test {
 protected:
  fs::path captures() const { return m_dir.path() / "data" / "app.vam.kelto" / "captures"; }
  fs::path root() const { return m_dir.path(); }

  // A page file in `folder`, made with its folder.
  fs::path page_in(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "Page 001.png") << "page";
    return folder / "Page 001.png";
  }

 private:
  test::TempDir m_dir;
  // Declared after m_dir because its initializer reads m_dir.path(). Members are destroyed in
  // reverse order, so the guard also ends before the directory goes.
  test::EnvGuard m_data{"XDG_DATA_HOME", (m_dir.path() / "data").string()};
};

TEST_F(OcrPages, RendersIntoANewPageFolderThatCleanupRemoves) {
  fs::path pdf = root() / "three.pdf";
  test::write_text_pdf(pdf, {"one", "two", "three"});
  auto pages = render_pdf_pages(pdf);
  ASSERT_TRUE(pages.has_value()) << pages.error().message;
  ASSERT_EQ(pages->size(), 3u);
  fs::path folder = fs::path(pages->front()).parent_path();
  EXPECT_EQ(folder.parent_path(), captures());
  // The folder name must be "ocr-" and then groups of exactly 8, 6 and 3 digits, as in
  // ocr-20260102-030405-006.
  EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex(R"(ocr-\d{8}-\d{6}-\d{3})")))
      << folder.filename();
  EXPECT_EQ(*pages, (std::vector<std::string>{(folder / "Page 001.png").string(), (folder / "Page 002.png").string(),
                                              (folder / "Page 003.png").string()}));

  ASSERT_TRUE(cleanup_pdf_pages(*pages).has_value());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::is_directory(captures()));
  EXPECT_TRUE(cleanup_pdf_pages(*pages).has_value());  // nothing left to remove
}

TEST_F(OcrPages, RendersStartedTogetherGetFoldersOfTheirOwn) {
  fs::path pdf = root() / "one.pdf";
  test::write_text_pdf(pdf, {"one"});
  // All four slots exist before the first thread starts. The vector never grows afterwards, so the
  // references the threads hold stay valid, and each thread writes to its own slot.
  std::vector<core::Expected<std::vector<std::string>>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&] { result = render_pdf_pages(pdf); });
  for (auto& thread : threads) thread.join();
  std::set<fs::path> folders;
  for (const auto& result : results) {
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_EQ(result->size(), 1u);
    folders.insert(fs::path(result->front()).parent_path());
  }
  // The set drops duplicates, so a size of 4 means that no two renders shared a folder.
  EXPECT_EQ(folders.size(), 4u);
}

TEST_F(OcrPages, ARenderThatFailsSaysWhy) {
  fs::path fake = root() / "fake.pdf";
  std::ofstream(fake) << "not a pdf";
  auto pages = render_pdf_pages(fake);
  ASSERT_FALSE(pages.has_value());
  EXPECT_EQ(pages.error().message, "PDF page rendering failed.");
}

TEST_F(OcrPages, CleanupRemovesOnlyPageFoldersDirectlyInTheCaptures) {
  ASSERT_TRUE(core::captures_dir().has_value());
  fs::path outside = root() / "elsewhere";
  fs::create_directories(outside / "keep");
  fs::create_directories(captures() / "keep");
  // Both links carry the "ocr-" prefix, so a check of the name alone would accept them. Their
  // targets are the two "keep" folders, which must survive as well.
  fs::create_symlink(outside / "keep", captures() / "ocr-link-out");
  fs::create_symlink(captures() / "keep", captures() / "ocr-link-in");
  fs::create_directories(captures() / "ocr-self");
  std::ofstream(captures() / "ocr-file") << "a file, not a folder";

  std::vector<std::string> left_alone = {
      page_in(outside / "ocr-1").string(),                      // not in the captures folder
      page_in(captures() / "OCR-1").string(),                   // not named "ocr-"
      page_in(captures() / "ocr-2" / "ocr-3").string(),         // one level too deep
      (captures() / "ocr-self").string(),                       // the page folder itself
      (captures() / "ocr-self").string() + "/",                 // ... with a slash
      (captures() / "ocr-self" / ".").string(),                 // ... with a dot
      (captures() / "ocr-link-out" / "Page 001.png").string(),  // leads out of the captures
      (captures() / "ocr-link-in" / "Page 001.png").string(),   // leads to a folder of another name
      (captures() / "ocr-file" / "Page 001.png").string(),      // not a folder
      "Page 001.png",                                           // no folder at all
      "/Page 001.png",
  };
  std::vector<fs::path> kept = {outside / "ocr-1",           captures() / "OCR-1",       captures() / "ocr-2" / "ocr-3",
                                captures() / "ocr-self",     outside / "keep",           captures() / "keep",
                                captures() / "ocr-link-out", captures() / "ocr-link-in", captures() / "ocr-file"};
  std::vector<std::string> paths = left_alone;
  fs::path removed = captures() / "ocr-20260102-030405-006";
  // The second page of this folder is never created, so cleanup meets two paths for one folder,
  // one of them without a file. They come after all the paths that must be left alone, which shows
  // that those neither stop the run nor make it fail.
  paths.push_back(page_in(removed).string());
  paths.push_back((removed / "Page 002.png").string());

  ASSERT_TRUE(cleanup_pdf_pages(paths).has_value());
  // symlink_status looks at the link itself. With a plain exists() a link whose target had been
  // deleted would look as if the link were gone.
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
  EXPECT_FALSE(fs::exists(removed));
  EXPECT_TRUE(cleanup_pdf_pages({}).has_value());
}

// The test creates none of these paths: the answer has to come from the name and the parent alone.
TEST(IsPageFolderOf, WantsTheNameAndTheCapturesFolderAsParent) {
  EXPECT_TRUE(is_page_folder_of("/c/ocr-1", "/c"));
  // The bare prefix is enough; no digits are asked for here, unlike the names that rendering
  // produces.
  EXPECT_TRUE(is_page_folder_of("/c/ocr-", "/c"));
  EXPECT_FALSE(is_page_folder_of("/c/Ocr-1", "/c"));
  EXPECT_FALSE(is_page_folder_of("/c/x/ocr-1", "/c"));
  EXPECT_FALSE(is_page_folder_of("/c", "/c"));
  EXPECT_FALSE(is_page_folder_of("/d/ocr-1", "/c"));
}

}  // namespace
}  // namespace pdf
