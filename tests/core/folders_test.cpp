/*
 * Checks where the user's folders are found: parse_user_dirs reads the text of a user-dirs.dirs
 * file, user_dir adds the environment and the default names, and captures_dir creates the
 * program's own folder. The parser tests need no disk. The others point HOME and the XDG variables
 * at a temporary folder, so the real ones are not touched.
 */
#include "core/folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

// $HOME is replaced by the given home, spaces around the name and '=' are allowed, and an escaped
// quote becomes a plain one. A relative path gives no value.
TEST(ParseUserDirs, ReadsHomeRelativeAndAbsoluteValues) {
  const fs::path home = "/home/u";
  const std::string text =
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
      "  XDG_PICTURES_DIR = \"/srv/My \\\"Pics\\\"\"\n"
      "XDG_VIDEOS_DIR=\"$HOME\"\n"
      "XDG_DOCUMENTS_DIR=\"relative/Docs\"\n";
  EXPECT_EQ(parse_user_dirs(text, UserDir::downloads, home), home / "Téléchargements");
  EXPECT_EQ(parse_user_dirs(text, UserDir::pictures, home), fs::path("/srv/My \"Pics\""));
  EXPECT_EQ(parse_user_dirs(text, UserDir::videos, home), home);
  EXPECT_EQ(parse_user_dirs(text, UserDir::documents, home), std::nullopt);
}

// A value must be quoted at both ends and start with '/' or with $HOME as a whole name, so
// "$HOMEX" and "~/x" don't count. A bad line is skipped and does not undo an earlier good one: of
// /a, /b and the unquoted bad, /b remains.
TEST(ParseUserDirs, IgnoresMalformedLinesAndTakesTheLastGoodOne) {
  const fs::path home = "/home/u";
  for (const char* line :
       {"XDG_PICTURES_DIR=$HOME/Pics\n", "XDG_PICTURES_DIR=\"$HOME/Pics\n", "XDG_PICTURES_DIRX=\"/x\"\n",
        "#XDG_PICTURES_DIR=\"/x\"\n", "XDG_PICTURES_DIR=\"$HOMEX\"\n", "XDG_PICTURES_DIR=\"~/x\"\n"}) {
    EXPECT_EQ(parse_user_dirs(line, UserDir::pictures, home), std::nullopt) << line;
  }
  EXPECT_EQ(parse_user_dirs("XDG_PICTURES_DIR=\"/a\"\nXDG_PICTURES_DIR=\"/b\"\nXDG_PICTURES_DIR=bad\n",
                            UserDir::pictures, home),
            fs::path("/b"));
}

TEST(UserDir, ReadsTheFileOfTheConfigFolderElseTheUsualNames) {
  test::TempDir dir;
  ::setenv("HOME", dir.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "conf").c_str(), 1);
  // The conf folder does not exist yet, so the default names under HOME are used.
  EXPECT_EQ(user_dir(UserDir::pictures).value(), dir.path() / "Pictures");
  EXPECT_EQ(user_dir(UserDir::documents).value(), dir.path() / "Documents");
  fs::create_directories(dir.path() / "conf");
  std::ofstream(dir.path() / "conf" / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
  EXPECT_EQ(user_dir(UserDir::videos).value(), dir.path() / "Filme");
  // The file now exists but has no entry for downloads, so the default still applies to this one
  // folder.
  EXPECT_EQ(user_dir(UserDir::downloads).value(), dir.path() / "Downloads");
  ::unsetenv("HOME");
  EXPECT_FALSE(user_dir(UserDir::videos).has_value());
}

TEST(CapturesDir, IsCreatedPrivateUnderTheDataFolder) {
  test::TempDir dir;
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  auto folder = core::captures_dir();
  // Restored before the first ASSERT, since a failed one leaves the test at once and would carry
  // the changed value into later tests. A variable that was not set is removed again, not set to
  // "".
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(folder.has_value()) << folder.error().message;
  EXPECT_EQ(*folder, dir.path() / "data" / "app.vam.kelto" / "captures");
  struct stat info {};
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  // The mask drops the file type bits; 0700 gives access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace core
