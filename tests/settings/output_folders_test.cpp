/*
 * Checks how the output folder of each kind is derived, created, validated, stored and probed,
 * with the home folder supplied by a TestHome object built first in each test. default_output_dir
 * only works out a path, while resolve_output_dir also creates the folder. store_output_dir writes
 * the choice that load_settings reads back, and effective_output_dir picks a folder from settings
 * passed in. Failures are compared as whole messages, so the wording and the system error suffix
 * are held fixed too.
 */
#include "settings/output_folders.hpp"

#include <gtest/gtest.h>

#include "settings/settings_file.hpp"
#include "support/test_home.hpp"

namespace settings {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(DefaultOutputDir, TakesTheUserDirsElseTheUsualNamesAndCreatesNothing) {
  test::TestHome home;
  EXPECT_EQ(default_output_dir("screenshot").value(), home.home() / "Pictures" / "Kelto");
  EXPECT_EQ(default_output_dir("recording").value(), home.home() / "Videos" / "Kelto");
  EXPECT_EQ(default_output_dir("files").value(), home.home() / "Downloads" / "Kelto");
  // A kind that is not one of the three falls back to Downloads here, while store_output_dir and
  // effective_output_dir refuse it.
  EXPECT_EQ(default_output_dir("videos").value(), home.home() / "Downloads" / "Kelto");
  // Asking for the path must not even make the parent folder.
  EXPECT_FALSE(fs::exists(home.home() / "Pictures"));

  test::write_text(home.home() / ".config" / "user-dirs.dirs",
                   "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                   "XDG_VIDEOS_DIR=\"/media/clips\"\n");
  // $HOME inside the quoted value is expanded, and Kelto is still appended to the result.
  EXPECT_EQ(default_output_dir("screenshot").value(), home.home() / "Bilder" / "Kelto");
  EXPECT_EQ(default_output_dir("recording").value(), fs::path("/media/clips/Kelto"));
  // The file names no download folder, so this kind keeps its usual name although the file was
  // read.
  EXPECT_EQ(default_output_dir("files").value(), home.home() / "Downloads" / "Kelto");
}

TEST(DefaultOutputDir, FailsWithoutAHomeFolder) {
  test::TestHome home;
  ::unsetenv("HOME");
  EXPECT_EQ(default_output_dir("files").error().message, "unknown path");
  // A configured folder does not help: the missing home is reported even though /tmp could be
  // used.
  EXPECT_EQ(resolve_output_dir("files", "/tmp").error().message, "unknown path");
}

TEST(ResolveOutputDir, CreatesTheConfiguredOrTheDefaultFolder) {
  test::TestHome home;
  EXPECT_EQ(resolve_output_dir("screenshot", std::nullopt).value(), home.home() / "Pictures" / "Kelto");
  EXPECT_TRUE(fs::is_directory(home.home() / "Pictures" / "Kelto"));
  // The trailing space is part of the folder name and has to survive, so the configured text must
  // not be trimmed.
  std::string configured = (home.root() / "a" / "b ").string();
  EXPECT_EQ(resolve_output_dir("files", configured).value(), fs::path(configured));
  EXPECT_TRUE(fs::is_directory(configured));

  test::write_text(home.root() / "file", "x");
  // A regular file as the parent makes folder creation fail for every user, root included, which a
  // permission bit would not do.
  std::string blocked = (home.root() / "file" / "sub").string();
  EXPECT_EQ(
      resolve_output_dir("recording", blocked).error().message,
      "Could not create " + blocked + ". Choose another output folder in Settings. Not a directory (os error 20)");
}

TEST(ValidateOutputPath, ResetsOnBlankRefusesFilesAndCreatesNewFolders) {
  test::TestHome home;
  // Blank input is a success that holds no path, which is different from an error and means the
  // setting is reset.
  EXPECT_EQ(validate_output_path(std::nullopt).value(), std::nullopt);
  // U+3000 is the ideographic space, so blank covers more than ASCII white space.
  EXPECT_EQ(validate_output_path(" \t\u3000").value(), std::nullopt);
  test::write_text(home.root() / "file", "x");
  // An existing file gets its own message without a system error, unlike the path below a file
  // further down.
  EXPECT_EQ(validate_output_path((home.root() / "file").string()).error().message,
            "The selected output path is not a folder.");
  std::string fresh = (home.root() / "new" / "folder").string();
  EXPECT_EQ(validate_output_path(fresh).value(), fresh);
  EXPECT_TRUE(fs::is_directory(fresh));
  std::string blocked = (home.root() / "file" / "sub").string();
  EXPECT_EQ(validate_output_path(blocked).error().message,
            "Could not use " + blocked + ". Choose a writable folder. Not a directory (os error 20)");
  // Cut short at the NUL byte the text would name another folder.
  EXPECT_EQ(validate_output_path("/tmp/a\0b"s).error().message,
            "Could not use /tmp/a\0b. Choose a writable folder. Invalid argument (os error 22)"s);
}

TEST(StoreOutputDir, SwitchesTheModeOnlyForFiles) {
  test::TestHome home;
  ASSERT_TRUE(store_output_dir("files", "/out").has_value());
  EXPECT_EQ(load_settings().file_output_mode, FileOutputMode::custom);
  EXPECT_EQ(load_settings().file_output_dir, "/out");
  ASSERT_TRUE(store_output_dir("screenshot", "/shots").has_value());
  ASSERT_TRUE(store_output_dir("recording", "/clips").has_value());
  // The two other kinds have a folder but no mode, so storing them must leave the mode set for
  // files alone.
  EXPECT_EQ(load_settings().file_output_mode, FileOutputMode::custom);
  // Clearing the files folder also switches the mode back to alongside, and the other two folders
  // stay as stored.
  ASSERT_TRUE(store_output_dir("files", std::nullopt).has_value());
  AppSettings now = load_settings();
  EXPECT_EQ(now.file_output_mode, FileOutputMode::alongside);
  EXPECT_EQ(now.file_output_dir, std::nullopt);
  EXPECT_EQ(now.screenshot_dir, "/shots");
  EXPECT_EQ(now.recording_dir, "/clips");

  // The whole text is compared afterwards, which shows that a refused kind changes nothing on
  // disk. Kinds are case sensitive, so Files is not files.
  std::string before = test::slurp(home.app_config() / "settings.json");
  EXPECT_EQ(store_output_dir("Files", "/x").error().message, "Unknown output type: Files");
  EXPECT_EQ(test::slurp(home.app_config() / "settings.json"), before);
}

TEST(OutputAccessReport, ProbesTheThreeFoldersInOrderAndLeavesNothing) {
  test::TestHome home;
  auto rows = output_access_report();
  ASSERT_TRUE(rows.has_value()) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  std::vector<std::pair<std::string, fs::path>> expected{{"screenshot", home.home() / "Pictures" / "Kelto"},
                                                         {"recording", home.home() / "Videos" / "Kelto"},
                                                         {"files", home.home() / "Downloads" / "Kelto"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*rows)[i].kind, expected[i].first);
    EXPECT_EQ((*rows)[i].path, expected[i].second.string());
    EXPECT_TRUE((*rows)[i].ok);
    // This fails for a missing folder as well, so it shows both that the report created the folder
    // and that its probe file is gone.
    EXPECT_TRUE(fs::is_empty(expected[i].second));
  }
  // A row that is ok has just these three keys, in this order.
  EXPECT_EQ(core::to_compact(core::to_json((*rows)[0])),
            "{\"kind\":\"screenshot\",\"path\":\"" + expected[0].second.string() + "\",\"ok\":true}");
}

TEST(ProbeOutputDirs, AFolderThatTakesNoFileIsARowNotAFailure) {
  test::TestHome home;
  // Probing does not create the missing folder, so that row is not ok. The rows keep the order of
  // the input, and a bad first row does not stop the second.
  auto rows = probe_output_dirs({{"files", home.root() / "missing"}, {"screenshot", home.root()}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0].ok);
  EXPECT_TRUE(rows[1].ok);
}

TEST(EffectiveOutputDir, UsesTheFilesFolderOnlyInCustomMode) {
  test::TestHome home;
  AppSettings stored;
  stored.file_output_dir = (home.root() / "custom").string();
  // The mode is still the default one, so the stored folder is ignored and the default path is
  // used.
  EXPECT_EQ(effective_output_dir("files", stored).value(), home.home() / "Downloads" / "Kelto");
  stored.file_output_mode = FileOutputMode::custom;
  EXPECT_EQ(effective_output_dir("files", stored).value(), home.root() / "custom");
  EXPECT_EQ(effective_output_dir("Files", stored).error().message, "Unknown output type: Files");
}

}  // namespace
}  // namespace settings
