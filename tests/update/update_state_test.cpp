/*
 * Checks that the notice file, the state in memory and the status event stay in step when a status
 * is set, restored at start or discarded. set_update_status writes or removes the notice,
 * restore_update_notice reads it back into a fresh state, and discard_update clears both and may
 * delete the installer. The tables also fix which files must be left alone.
 */
#include "update/update_state.hpp"

#include <gtest/gtest.h>

#include "update/update_fixture.hpp"

namespace update {
namespace {

// The current version is older than the running 0.1.16, so the restore test can tell whether it
// was brought up to date.
UpdateStatus noticed(std::string state, std::string version, std::optional<std::string> path = std::nullopt) {
  UpdateStatus status;
  status.state = std::move(state);
  status.current_version = "0.1.15";
  status.available_version = std::move(version);
  status.file_name = "K.run";
  status.size = 9;
  status.sha256 = std::string(64, 'a');
  status.path = std::move(path);
  status.is_signed = true;
  status.artifact_key = "linux-x86_64";
  return status;
}

class UpdateStateTest : public ::testing::Test, public test::UpdateFixture {};

TEST_F(UpdateStateTest, TheNoticeFileFollowsTheState) {
  for (const char* state : {"available", "current", "ready", "unavailable", "available", "error"}) {
    // The loop variable hides the fixture's member, hence this->state. The order alternates kept
    // and dropped states, so the file has to be created again after a removal.
    set_update_status(this->state, recorder.emit(), noticed(state, "0.2.0"));
    bool kept = std::string_view(state) == "available" || std::string_view(state) == "ready";
    EXPECT_EQ(std::filesystem::exists(notice()), kept) << state;
    if (kept) {
      EXPECT_EQ(test::slurp(notice()), to_text(noticed(state, "0.2.0")));
    }
  }
  EXPECT_EQ(recorder.payloads("update://status").size(), 6u);
  EXPECT_EQ(this->state.status()->state, "error");
}

TEST_F(UpdateStateTest, RestoresOnlyANoticeThatStillOffersSomethingNewer) {
  ASSERT_TRUE(updates_folder());
  test::write_text(updates() / "K.run", "installer");
  struct Row {
    std::string name;
    std::string text;
    bool enabled;
    std::optional<std::string> restored_state;  // none: nothing restored
    bool file_stays;
  };
  // A "ready" notice whose file is gone falls back to "available" without a path. Version 0.1.16
  // is the running one, so that notice is deleted, but with checks switched off the same text
  // stays untouched. Text that does not parse restores nothing and also stays.
  const Row rows[] = {
      {"available and newer", to_text(noticed("available", "0.2.0")), true, "available", true},
      {"ready with its file", to_text(noticed("ready", "0.2.0", (updates() / "K.run").string())), true, "ready", true},
      {"ready without its file", to_text(noticed("ready", "0.2.0", (updates() / "gone.run").string())), true,
       "available", true},
      {"not newer", to_text(noticed("available", "0.1.16")), true, std::nullopt, false},
      {"checks switched off", to_text(noticed("available", "0.1.16")), false, std::nullopt, true},
      {"broken", "{\"state\":", true, std::nullopt, true},
  };
  for (const Row& row : rows) {
    UpdateState fresh;
    test::EmitRecorder events;
    test::write_text(notice(), row.text);
    restore_update_notice(fresh, events.emit(), row.enabled);
    EXPECT_EQ(std::filesystem::exists(notice()), row.file_stays) << row.name;
    if (row.file_stays) {
      // Restoring does not rewrite the file: it keeps its old state and version even where the
      // restored status differs.
      EXPECT_EQ(test::slurp(notice()), row.text) << row.name;
    }
    if (!row.restored_state) {
      EXPECT_FALSE(fresh.status()) << row.name;
      EXPECT_TRUE(events.events().empty()) << row.name;
      continue;
    }
    ASSERT_TRUE(fresh.status()) << row.name;
    EXPECT_EQ(fresh.status()->state, *row.restored_state) << row.name;
    EXPECT_EQ(fresh.status()->current_version, "0.1.16") << row.name;
    if (row.restored_state == "available") {
      EXPECT_EQ(fresh.status()->path, std::nullopt) << row.name;
    }
    EXPECT_EQ(events.payloads("update://status"), std::vector<std::string>{to_text(*fresh.status())}) << row.name;
  }
}

TEST_F(UpdateStateTest, ClearDeletesOnlyAnInstallerOfItsOwnFolder) {
  ASSERT_TRUE(updates_folder());
  std::filesystem::create_directories(updates() / "sub");
  struct Row {
    std::string name;
    std::filesystem::path installer;
    bool deleted;
  };
  // The path comes from the status, so only a file directly in the updates folder and with an
  // acceptable name is deleted; the blank in "K run" is enough to spare it. The status and notice
  // go in all four cases.
  const Row rows[] = {
      {"in the updates folder", updates() / "K.run", true},
      {"outside it", temp() / "K.run", false},
      {"in a subfolder", updates() / "sub" / "K.run", false},
      {"under an unsafe name", updates() / "K run", false},
  };
  for (const Row& row : rows) {
    test::write_text(row.installer, "installer");
    set_update_status(state, recorder.emit(), noticed("ready", "0.2.0", row.installer.string()));
    discard_update(state, recorder.emit());
    EXPECT_EQ(std::filesystem::exists(row.installer), !row.deleted) << row.name;
    EXPECT_FALSE(std::filesystem::exists(notice())) << row.name;
    EXPECT_FALSE(state.status()) << row.name;
    EXPECT_EQ(recorder.events().back(), (std::pair<std::string, std::string>{"update://status", "null"}));
  }
  // Without a status the notice file still goes.
  test::write_text(notice(), "{}");
  // The last row has already cleared the status, so the notice must be removed without one.
  discard_update(state, recorder.emit());
  EXPECT_FALSE(std::filesystem::exists(notice()));
}

}  // namespace
}  // namespace update
