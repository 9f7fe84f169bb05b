/*
 * Exercises capture::copy_file_to() on real files in a temporary folder: one copy that succeeds,
 * then three that fail, checking both the error text and what is left on disk.
 */
#include "capture/file_copy.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "support/test_home.hpp"

namespace {

namespace fs = std::filesystem;

TEST(CopyFileTo, CopiesContentsAndModeAndReplacesAnExistingFile) {
  test::TempDir dir;
  fs::path source = dir.path() / "shot.png";
  fs::path destination = dir.path() / "copy.png";
  test::write_text(source, std::string(100000, 'k'));
  ::chmod(source.c_str(), 0640);
  test::write_text(destination, "old");

  ASSERT_TRUE(capture::copy_file_to(source, destination));
  EXPECT_EQ(test::slurp(destination), std::string(100000, 'k'));
  struct stat info {};
  ASSERT_EQ(::stat(destination.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode, leaving the permissions, which have to be
  // those set on the source.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Nothing of the copy's own is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(CopyFileTo, AFailedCopyLeavesTheDestinationAlone) {
  test::TempDir dir;
  fs::path destination = dir.path() / "copy.png";
  test::write_text(destination, "old");
  // A missing source must be noticed before the destination is touched, or "old" would be lost.
  auto missing = capture::copy_file_to(dir.path() / "gone.png", destination);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(test::slurp(destination), "old");

  // On Linux a directory can be opened for reading and only the read fails, so a successful open
  // does not prove that the source is usable.
  auto folder = capture::copy_file_to(dir.path(), destination);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "Is a directory (os error 21)");

  test::write_text(dir.path() / "a.png", "new");
  // The source is good here; the missing parent folder of the destination is reported, not
  // created.
  auto nowhere = capture::copy_file_to(dir.path() / "a.png", dir.path() / "no such folder" / "b.png");
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(test::slurp(destination), "old");
}

}  // namespace
