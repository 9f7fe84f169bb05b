#include "pdf/output_files.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

fs::path publish(const fs::path& folder, std::string_view base, std::string_view data = "x") {
  auto file = PendingFile::create(folder);
  EXPECT_TRUE(file.has_value());
  EXPECT_TRUE(file->write(data).has_value());
  EXPECT_TRUE(file->finish().has_value());
  auto path = file->publish_numbered(base, "pdf");
  EXPECT_TRUE(path.has_value()) << path.error().message;
  return *path;
}

TEST(PendingFile, TakesTheNextNumberWhenANameIsTakenByAFileOrAFolder) {
  test::TempDir dir;
  EXPECT_EQ(publish(dir.path(), "a (merged)", "first"), dir.path() / "a (merged).pdf");
  fs::create_directory(dir.path() / "a (merged) 2.pdf");
  EXPECT_EQ(publish(dir.path(), "a (merged)"), dir.path() / "a (merged) 3.pdf");
  EXPECT_EQ(test::read_bytes(dir.path() / "a (merged).pdf"), "first");
  EXPECT_EQ(test::count_entries(dir.path()), 3u);
}

TEST(PendingFile, LeavesNothingWhenDroppedUnpublished) {
  test::TempDir dir;
  {
    auto file = PendingFile::create(dir.path());
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write("half").has_value());
  }
  EXPECT_EQ(test::count_entries(dir.path()), 0u);
}

TEST(PendingFile, ConcurrentWritersNeverShareAName) {
  test::TempDir dir;
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) writers.emplace_back([&] { publish(dir.path(), "same"); });
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(test::count_entries(dir.path()), 8u);
  EXPECT_TRUE(fs::exists(dir.path() / "same 8.pdf"));
}

TEST(OutputFolder, CreatesTheFolderOrSaysWhyNot) {
  test::TempDir dir;
  fs::path nested = dir.path() / "out" / "deeper";
  EXPECT_EQ(output_folder_for(dir.path() / "a.pdf", nested).value(), nested);
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_EQ(output_folder_for("/x/y/a.pdf", std::nullopt).value(), fs::path("/x/y"));
  EXPECT_EQ(output_folder_for("a.pdf", std::nullopt).value(), fs::path("."));

  test::write_text_pdf(dir.path() / "file", {});
  fs::path blocked = dir.path() / "file" / "sub";
  auto result = output_folder_for(dir.path() / "a.pdf", blocked);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Could not create " + blocked.string() +
                                        ". Choose another output folder in Settings. Not a directory (os error 20)");
}

TEST(OutputStem, KeepsAllButTheLastExtension) {
  EXPECT_EQ(output_stem("/a/report.final.pdf"), "report.final");
  EXPECT_EQ(output_stem("/a/.profile"), ".profile");
  EXPECT_EQ(output_stem("/a/\xff\xfe.pdf"), "output");
  EXPECT_EQ(output_stem("/"), "output");
}

TEST(PageFolder, NumbersTheFolderWhenTaken) {
  test::TempDir dir;
  fs::path pdf = dir.path() / "three.pdf";
  EXPECT_EQ(create_page_folder(pdf, std::nullopt).value(), dir.path() / "three pages");
  EXPECT_EQ(create_page_folder(pdf, std::nullopt).value(), dir.path() / "three pages 2");
  EXPECT_EQ(create_page_folder(dir.path() / "\xff.pdf", dir.path() / "out").value(), dir.path() / "out" / "PDF pages");
}

}  // namespace
}  // namespace pdf
