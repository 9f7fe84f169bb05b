/*
 * Checks the functions that write files: replacing one as a whole, creating one only if the name
 * is free, and reading back with a cap. Each test works in its own temporary folder and looks at
 * what is left on disk as well as at the result.
 */
#include "core/file_write.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "core/file_io.hpp"
#include "support/temp_dir.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the bytes are compared unchanged. A file that can't be opened gives an
// empty string, which fails the comparisons below since they expect text.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReplaceFileAtomically, ReplacesAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  fs::path target = dir.path() / "settings.json";
  // The first call has no target yet and creates it; the second replaces it.
  ASSERT_TRUE(replace_file_atomically(target, "old").has_value());
  ASSERT_TRUE(replace_file_atomically(target, "new").has_value());
  EXPECT_EQ(slurp(target), "new");
  // Counts the folder's entries: one means only the target is there and no temporary file stayed
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceFileAtomically, FailsCleanlyWhenTheTargetIsAFolder) {
  test::TempDir dir;
  fs::path target = dir.path() / "taken";
  fs::create_directory(target);
  auto result = replace_file_atomically(target, "data");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Is a directory (os error 21)");
  // After the failure the folder "taken" is still the only entry, so the temporary file is gone
  // here too.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceFileAtomically, ReportsAMissingFolder) {
  test::TempDir dir;
  auto result = replace_file_atomically(dir.path() / "missing" / "x.json", "data");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "No such file or directory (os error 2)");
}

// The error is the bare errno here, not a message. The link points to a name that does not exist,
// yet it counts as taken; following it would have created "elsewhere".
TEST(CreateExclusive, RefusesAnExistingNameAndLinks) {
  test::TempDir dir;
  fs::path path = dir.path() / "a.png";
  ASSERT_TRUE(write_new_file(path, "first").has_value());
  EXPECT_EQ(write_new_file(path, "second").error(), EEXIST);
  EXPECT_EQ(slurp(path), "first");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "link");
  EXPECT_EQ(create_exclusive(dir.path() / "link").error(), EEXIST);
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
}

// The cap is inclusive, so ten bytes pass with a cap of 10 and fail with 9.
TEST(ReadFile, ReadsUpToTheCapAndRefusesBeyond) {
  test::TempDir dir;
  fs::path path = dir.path() / "size10.txt";
  ASSERT_TRUE(write_new_file(path, "0123456789").has_value());
  EXPECT_EQ(read_file(path, 10).value(), "0123456789");
  EXPECT_EQ(read_file(path, 11).value(), "0123456789");
  EXPECT_EQ(read_file(path, 9).error().message, "file is larger than 9 bytes");
  EXPECT_EQ(read_file(dir.path() / "none", 9).error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(dir.path(), 9).error().message, "Is a directory (os error 21)");
}

}  // namespace
}  // namespace core
