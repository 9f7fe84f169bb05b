/*
 * Checks loading, changing and saving the settings file under the test home. A setter loads the
 * current settings, changes one value and writes the whole file back, so two setters running at
 * once must not overlap in that sequence. Content that cannot be read counts as the defaults and
 * is kept as settings.json.bad before the next save replaces it. The last cases cover the day
 * arithmetic behind the update check.
 */
#include "settings/settings_file.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/test_home.hpp"

namespace settings {
namespace {

namespace fs = std::filesystem;

// Counts direct entries only, a subfolder being one of them. The folder must exist, since the
// iterator throws otherwise.
std::size_t files_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(LoadSettings, GivesTheDefaultsWithoutAFile) {
  test::TestHome home;
  EXPECT_EQ(load_settings(), AppSettings{});
  EXPECT_FALSE(fs::exists(home.app_config()));
}

TEST(Setters, TheFirstSaveWritesEveryKeyWithOneChange) {
  test::TestHome home;
  ASSERT_TRUE(store_language("zh").has_value());
  AppSettings expected;
  expected.language = "zh";
  // The file holds every key, not just the changed one, and matches the text of settings_text byte
  // for byte.
  EXPECT_EQ(test::slurp(home.app_config() / "settings.json"), settings_text(expected));
  EXPECT_EQ(load_settings(), expected);
  // One entry means that neither a temporary file nor a .bad copy is left.
  EXPECT_EQ(files_in(home.app_config()), 1u);
}

TEST(Setters, KeepAnUnreadableFileAsBadBeforeOverwritingIt) {
  test::TestHome home;
  // This is valid JSON with a wrong type for one key. The whole file is refused, so the good value
  // of dragEnabled is dropped as well.
  const std::string broken = "{\"autoReveal\": \"no\", \"dragEnabled\": false}";
  test::write_text(home.app_config() / "settings.json", broken);
  EXPECT_EQ(load_settings(), AppSettings{});
  ASSERT_TRUE(store_share_enabled(false).has_value());
  EXPECT_EQ(test::slurp(home.app_config() / "settings.json.bad"), broken);
  AppSettings expected;
  expected.share_enabled = false;
  EXPECT_EQ(load_settings(), expected);

  // A readable file is not kept aside again.
  ASSERT_TRUE(store_share_enabled(true).has_value());
  EXPECT_EQ(test::slurp(home.app_config() / "settings.json.bad"), broken);
}

TEST(Setters, TwoAtOnceKeepBothChanges) {
  test::TestHome home;
  // A lost change shows up only with unlucky timing, hence the repeated rounds.
  for (int round = 0; round < 20; ++round) {
    std::thread first([] { ASSERT_TRUE(store_auto_reveal(false).has_value()); });
    std::thread second([] { ASSERT_TRUE(store_setup_reviewed(true).has_value()); });
    first.join();
    second.join();
    AppSettings now = load_settings();
    EXPECT_FALSE(now.auto_reveal);
    EXPECT_TRUE(now.setup_reviewed);
    // Both values go back to their starting state, otherwise later rounds would pass without
    // either thread's change being kept.
    ASSERT_TRUE(store_auto_reveal(true).has_value());
    ASSERT_TRUE(store_setup_reviewed(false).has_value());
  }
}

TEST(SaveSettings, AFailedMoveLeavesTheTargetAndNoTemporaryFile) {
  test::TestHome home;
  // A folder in the file's place cannot be replaced by a file.
  fs::create_directories(home.app_config() / "settings.json" / "inside");
  auto saved = save_settings(AppSettings{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "Could not replace settings.json: Is a directory (os error 21)");
  // The folder itself is the one entry, so the temporary file was removed after the failed move.
  EXPECT_EQ(files_in(home.app_config()), 1u);
  EXPECT_TRUE(fs::is_directory(home.app_config() / "settings.json" / "inside"));
}

TEST(SaveSettings, AFolderThatCannotBeMadeGivesTheSystemText) {
  test::TestHome home;
  // The settings folder cannot be created below a regular file, so the save stops before there is
  // a file to replace.
  test::write_text(home.home() / ".config", "a file where the folder belongs");
  auto saved = store_auto_reveal(false);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "Not a directory (os error 20)");
}

TEST(UpdateCheckDay, IsDueAfterTheIntervalInWholeDays) {
  test::TestHome home;
  const std::int64_t today = 20000;
  EXPECT_TRUE(update_check_due(86400, today));  // never checked: day 0
  ASSERT_TRUE(update_settings([&](AppSettings& s) -> core::Expected<void> {
                s.last_update_check_day = today;
                return {};
              }).has_value());
  struct Row {
    std::uint64_t interval;
    std::int64_t today;
    bool due;
  };
  // The interval is in seconds and the dates are whole days. An interval of 172800 needs two days,
  // while 0 still waits for the next day. A clock set back by one day is not due.
  for (Row row : {Row{86400, today, false}, Row{86400, today + 1, true}, Row{86400, today - 1, false},
                  Row{0, today + 1, true}, Row{0, today, false}, Row{172800, today + 1, false},
                  Row{172800, today + 2, true}, Row{86399, today + 1, true}}) {
    EXPECT_EQ(update_check_due(row.interval, row.today), row.due) << row.interval << " " << row.today;
  }
  ASSERT_TRUE(update_settings([](AppSettings& s) -> core::Expected<void> {
                // The distance from the lowest to the highest day does not fit in 64 signed bits,
                // so a plain subtraction would overflow. The answer must still be due.
                s.last_update_check_day = std::numeric_limits<std::int64_t>::min();
                return {};
              }).has_value());
  EXPECT_TRUE(update_check_due(86400, std::numeric_limits<std::int64_t>::max()));
}

TEST(UpdateCheckDay, RecordsTodayInUtcDays) {
  test::TestHome home;
  record_update_check_day();
  EXPECT_EQ(load_settings().last_update_check_day, utc_day_number());
  // Second 259199 is the last one before day 3 begins, so rounding down gives 2.
  EXPECT_EQ(utc_day_number(std::chrono::system_clock::time_point(std::chrono::seconds(86400 * 3 - 1))), 2);
}

}  // namespace
}  // namespace settings
