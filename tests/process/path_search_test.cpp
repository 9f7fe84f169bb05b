/*
 * Builds small folder trees in a temporary directory and checks which file find_on_path picks from
 * a colon-separated list. The fixture supplies the folders, and write_file fills them with scripts
 * whose permission bits decide whether they count as programs.
 */
#include "process/path_search.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace process {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, fs::perms perms) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, perms);
}

constexpr fs::perms kExecutable = fs::perms::owner_all;
constexpr fs::perms kPlain = fs::perms::owner_read | fs::perms::owner_write;

class FindOnPath : public testing::Test {
 protected:
  fs::path folder(const char* name) { return temp.path() / name; }
  test::TempDir temp;
};

TEST_F(FindOnPath, TakesTheFirstExecutableFile) {
  write_file(folder("a") / "tool", kPlain);
  // A folder normally carries execute bits too, so a check of permissions alone would wrongly stop
  // here.
  fs::create_directories(folder("b") / "tool");
  write_file(folder("c") / "tool", kExecutable);
  write_file(folder("d") / "tool", kExecutable);
  std::string path =
      folder("a").string() + ":" + folder("b").string() + ":" + folder("c").string() + ":" + folder("d").string();
  // The plain file in a and the folder in b are passed over; c wins over d by its place in the
  // list.
  EXPECT_EQ(find_on_path("tool", path), folder("c") / "tool");
  EXPECT_EQ(find_on_path("other", path), std::nullopt);
}

TEST_F(FindOnPath, NeverLooksInTheCurrentFolder) {
  write_file(folder("here") / "tool", kExecutable);
  // The current folder belongs to the whole process, so it is restored for the tests that follow.
  fs::path before = fs::current_path();
  fs::current_path(folder("here"));
  // "", "." and a relative folder all mean the current folder to a shell.
  EXPECT_EQ(find_on_path("tool", ":.:here/../here:"), std::nullopt);
  EXPECT_EQ(find_on_path("tool", ""), std::nullopt);
  fs::current_path(before);
}

TEST_F(FindOnPath, RefusesNamesWithAFolder) {
  write_file(folder("a") / "sub" / "tool", kExecutable);
  // The file exists and is executable, so only the slash in the name can be the reason for the
  // refusal.
  EXPECT_EQ(find_on_path("sub/tool", folder("a").string()), std::nullopt);
  EXPECT_EQ(find_on_path("", folder("a").string()), std::nullopt);
}

}  // namespace
}  // namespace process
