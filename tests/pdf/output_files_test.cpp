/*
 * Tests how output files and page folders get a free name. A claimed output exists on disk from
 * the claim on, and is deleted with its object unless finish() was called. Taken names are
 * numbered from 2, except by create(), which fails instead.
 */
#include "pdf/output_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

TEST(NewOutput, KeepsTheFileOnlyWhenFinished) {
  test::TempDir dir;
  fs::path source = dir.path() / "a.pdf";
  {
    auto half = NewOutput::claim(source, std::nullopt, " (merged)", "pdf");
    ASSERT_TRUE(half.has_value()) << half.error().message;
    EXPECT_EQ(half->path(), dir.path() / "a (merged).pdf");
    ASSERT_TRUE(half->write("half").has_value());
  }
  // Leaving the scope destroyed the unfinished output, and its file went with it.
  EXPECT_EQ(test::count_entries(dir.path()), 0u);

  auto whole = NewOutput::claim(source, std::nullopt, " (merged)", "pdf");
  ASSERT_TRUE(whole->write("whole").has_value());
  EXPECT_EQ(whole->finish().value(), dir.path() / "a (merged).pdf");
  auto next = NewOutput::claim(source, std::nullopt, " (merged)", "pdf");
  EXPECT_EQ(next->path(), dir.path() / "a (merged) 2.pdf");
  EXPECT_EQ(test::read_bytes(dir.path() / "a (merged).pdf"), "whole");
}

TEST(NewOutput, CreateRefusesATakenName) {
  test::TempDir dir;
  fs::path page = dir.path() / "Page 001.pdf";
  std::ofstream(page) << "earlier";
  EXPECT_EQ(NewOutput::create(page).error().message, "File exists (os error 17)");
  EXPECT_EQ(test::read_bytes(page), "earlier");
}

TEST(PageFolder, NumbersTheFolderWhenTheNameIsTaken) {
  test::TempDir dir;
  fs::path pdf = dir.path() / "three.pdf";
  EXPECT_EQ(create_page_folder(pdf, std::nullopt).value(), dir.path() / "three pages");
  // A plain file blocks the name "three pages 2" just as a folder would, so the next number is 3.
  std::ofstream(dir.path() / "three pages 2") << "a file takes the name too";
  EXPECT_EQ(create_page_folder(pdf, std::nullopt).value(), dir.path() / "three pages 3");
  // The byte 0xFF is never valid in UTF-8, so no name can be taken from this file and the fixed
  // name is used.
  EXPECT_EQ(create_page_folder(dir.path() / "\xff.pdf", dir.path() / "out").value(), dir.path() / "out" / "PDF pages");
  std::ofstream(dir.path() / "blocked") << "not a folder";
  EXPECT_EQ(create_page_folder(pdf, dir.path() / "blocked" / "sub").error().message, "Not a directory (os error 20)");
}

}  // namespace
}  // namespace pdf
