/*
 * Checks how paths are prepared and which desktop calls follow when a file is opened or revealed.
 * `FakeDesktop` logs each request as "open" or "show" plus the path, and its two flags make either
 * kind of request fail. The tests compare that log and the exact error texts, so both the order of
 * the calls and the fallback from one to the other are fixed here.
 */
#include "platform/open_reveal.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_desktop.hpp"
#include "support/temp_dir.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(OpenWithDefaultApp, OpensAnExistingFileByItsAbsolutePath) {
  test::TempDir dir;
  std::ofstream(dir.path() / "a.txt") << "x";
  // The folder must exist for "sub/.." to resolve to its parent.
  fs::create_directory(dir.path() / "sub");
  test::FakeDesktop desktop;
  EXPECT_TRUE(platform::open_with_default_app(desktop, (dir.path() / "sub" / ".." / "a.txt").string()).has_value());
  // A folder can be opened too, and its trailing slash is dropped before the desktop sees the
  // path.
  EXPECT_TRUE(platform::open_with_default_app(desktop, dir.path().string() + "/").has_value());
  EXPECT_EQ(desktop.calls,
            (std::vector<std::string>{"open " + (dir.path() / "a.txt").string(), "open " + dir.path().string()}));
}

TEST(OpenWithDefaultApp, AMissingFileOrHandlerGivesOneMessage) {
  test::TempDir dir;
  std::ofstream(dir.path() / "a.unknown") << "x";
  test::FakeDesktop desktop;
  std::string missing = (dir.path() / "gone.txt").string();
  EXPECT_EQ(platform::open_with_default_app(desktop, missing).error().message,
            "Could not open " + missing + ". The default application may be missing.");
  // The missing file is noticed before the desktop is asked.
  EXPECT_TRUE(desktop.calls.empty());
  // Now the file exists and the desktop refuses; the caller gets the same wording as for a missing
  // file.
  desktop.open_works = false;
  std::string unknown = (dir.path() / "a.unknown").string();
  EXPECT_EQ(platform::open_with_default_app(desktop, unknown).error().message,
            "Could not open " + unknown + ". The default application may be missing.");
}

TEST(RevealInFolder, ShowsTheItemInTheFileManager) {
  test::TempDir dir;
  std::ofstream(dir.path() / "a.png") << "x";
  test::FakeDesktop desktop;
  EXPECT_TRUE(platform::reveal_in_folder(desktop, (dir.path() / "a.png").string()).has_value());
  // The file manager receives the item itself, not its folder, and no "open" follows a successful
  // "show".
  EXPECT_EQ(desktop.calls, std::vector<std::string>{"show " + (dir.path() / "a.png").string()});
}

TEST(RevealInFolder, OpensTheFolderWhenNoFileManagerAnswers) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "pages");
  test::FakeDesktop desktop;
  desktop.file_manager_works = false;
  EXPECT_TRUE(platform::reveal_in_folder(desktop, (dir.path() / "pages").string()).has_value());
  // The failed "show" is logged first. The fallback then opens the parent folder, even though the
  // item is itself a folder that could be opened.
  EXPECT_EQ(desktop.calls,
            (std::vector<std::string>{"show " + (dir.path() / "pages").string(), "open " + dir.path().string()}));
  // With both ways failing, the error names the item, not the parent folder that was tried last.
  desktop.open_works = false;
  std::string path = (dir.path() / "pages").string();
  EXPECT_EQ(platform::reveal_in_folder(desktop, path).error().message,
            "The file manager refused to reveal " + path + ".");
}

TEST(RevealInFolder, ADeletedFileIsNotFoundAndNothingOpens) {
  test::TempDir dir;
  test::FakeDesktop desktop;
  std::string path = (dir.path() / "deleted.png").string();
  EXPECT_EQ(platform::reveal_in_folder(desktop, path).error().message, "Could not find " + path + ".");
  // No fallback here: the parent folder exists but is not opened for a missing item.
  EXPECT_TRUE(desktop.calls.empty());
}

}  // namespace
}  // namespace platform
