/*
 * Exercises hotkey registration, key-event dispatch and the instance lock against an in-memory
 * shortcut service. The fixture shares one fake service with the hotkey state, so a test can
 * change what is refused between two passes and then read the outcome from the status and from the
 * lines logged to stderr. Status after a pass depends on both the registrations and the lock, so
 * tests that expect a live status after register_hotkeys acquire the lock first, while
 * reclaim_hotkeys takes it itself.
 */
#include "hotkeys/hotkeys.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "support/test_home.hpp"

namespace hotkeys {
namespace {

using platform::KeyState;
using platform::Shortcut;

// A shortcut service that refuses the combinations it is told to and remembers what it holds.
class FakeShortcuts : public platform::GlobalShortcuts {
 public:
  core::Expected<void> register_shortcut(std::string_view accelerator) override {
    std::string text(accelerator);
    if (refused.contains(text)) return core::fail("another program holds this key combination");
    // Refusing a duplicate makes a pass that registers over its own live shortcuts fail visibly,
    // so a repeated pass has to release them first.
    if (!held.insert(text).second) return core::fail("this key combination is registered already");
    return {};
  }
  core::Expected<void> unregister_shortcut(std::string_view accelerator) override {
    if (!held.erase(std::string(accelerator))) return core::fail("this key combination is not registered");
    return {};
  }

  std::set<std::string> refused;
  std::set<std::string> held;
};

class Hotkeys : public testing::Test {
 protected:
  // The state and the fixture point to the same fake, so edits to refused and held through
  // m_shortcuts take effect in the next pass.
  void SetUp() override { m_state.shortcuts = m_shortcuts; }

  std::string register_and_capture() {
    // The capture has to start before the pass and be collected after it, because GoogleTest
    // allows one stderr capturer at a time.
    testing::internal::CaptureStderr();
    register_hotkeys(m_state);
    return testing::internal::GetCapturedStderr();
  }

  // Declared before m_state, so the test home exists when the state is built and is destroyed
  // after it.
  test::TestHome m_home;
  std::shared_ptr<FakeShortcuts> m_shortcuts = std::make_shared<FakeShortcuts>();
  HotkeyState m_state;
};

constexpr const char* kAllRegistered =
    "Registered global shortcut: Alt+Shift+2\n"
    "Registered global shortcut: Alt+Shift+3\n"
    "Registered global shortcut: Alt+Shift+4\n";

TEST_F(Hotkeys, AreLiveOnlyWithAllThreeAndTheInstanceLock) {
  // Before any pass the status is live, even though the lock is not held; the first pass makes the
  // lock count.
  EXPECT_TRUE(current_hotkey_status(m_state).live);
  EXPECT_EQ(register_and_capture(), kAllRegistered);
  EXPECT_FALSE(current_hotkey_status(m_state).live) << "the lock file was never opened";

  m_state.instance_lock.acquire();
  // The fake still holds the three from the first pass and would refuse them as duplicates, so it
  // is emptied before the second.
  m_shortcuts->held.clear();
  EXPECT_EQ(register_and_capture(), kAllRegistered);
  EXPECT_TRUE(current_hotkey_status(m_state).live);
}

TEST_F(Hotkeys, AHeldHotkeyIsReportedAndTheOthersStillRegister) {
  m_state.instance_lock.acquire();
  m_shortcuts->refused = {"Alt+Shift+3"};
  EXPECT_EQ(register_and_capture(),
            "Registered global shortcut: Alt+Shift+2\n"
            "Could not register global shortcut Alt+Shift+3: another program holds this key combination\n"
            "Registered global shortcut: Alt+Shift+4\n");
  HotkeyStatus status = current_hotkey_status(m_state);
  EXPECT_FALSE(status.live);
  EXPECT_EQ(status.hotkeys, (std::vector<std::string>{"Alt+Shift+2", "Alt+Shift+3", "Alt+Shift+4"}));
  EXPECT_TRUE(status.others.empty());
  EXPECT_EQ(status.failed, (std::vector<std::string>{"Alt+Shift+3"}));
  // Pins the serialised form as well: the key order, the absence of spaces, and an empty list
  // written as [] instead of being left out.
  EXPECT_EQ(core::to_compact(core::to_json(status)),
            R"({"live":false,"hotkeys":["Alt+Shift+2","Alt+Shift+3","Alt+Shift+4"],"others":[],)"
            R"("failed":["Alt+Shift+3"]})");

  // The fake still holds 2 and 4 here, so the reclaim can log all three as registered only if it
  // releases those two before registering again.
  m_shortcuts->refused.clear();
  testing::internal::CaptureStderr();
  HotkeyStatus reclaimed = reclaim_hotkeys(m_state);
  EXPECT_TRUE(reclaimed.live);
  EXPECT_TRUE(reclaimed.failed.empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kAllRegistered);
}

TEST_F(Hotkeys, NameEveryRefusedShortcutInListOrderUntilTheyRegister) {
  m_state.instance_lock.acquire();
  EXPECT_TRUE(current_hotkey_status(m_state).failed.empty()) << "no pass has run yet";
  m_shortcuts->refused = {"Alt+Shift+4", "Alt+Shift+2"};
  register_and_capture();
  EXPECT_EQ(current_hotkey_status(m_state).failed, (std::vector<std::string>{"Alt+Shift+2", "Alt+Shift+4"}));

  // One of them freed: the next pass names only the other.
  m_shortcuts->refused = {"Alt+Shift+4"};
  testing::internal::CaptureStderr();
  HotkeyStatus status = reclaim_hotkeys(m_state);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(status.live);
  EXPECT_EQ(status.failed, (std::vector<std::string>{"Alt+Shift+4"}));
}

TEST_F(Hotkeys, WithoutAShortcutServiceAllThreeAreNamed) {
  m_state.instance_lock.acquire();
  // With a null service the pass must still complete and count each hotkey as failed.
  m_state.shortcuts = nullptr;
  register_and_capture();
  EXPECT_EQ(current_hotkey_status(m_state).failed,
            (std::vector<std::string>{"Alt+Shift+2", "Alt+Shift+3", "Alt+Shift+4"}));
}

TEST_F(Hotkeys, ReclaimInAProcessThatHoldsThemRegistersThemAgain) {
  m_state.instance_lock.acquire();
  register_and_capture();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(reclaim_hotkeys(m_state).live);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kAllRegistered);
}

TEST_F(Hotkeys, ReclaimTakesTheInstanceLock) {
  register_and_capture();
  // Shows that register_hotkeys leaves the lock untaken, so the live status below is owed to
  // reclaim_hotkeys.
  ASSERT_FALSE(m_state.instance_lock.held());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(reclaim_hotkeys(m_state).live);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::filesystem::is_regular_file(m_home.app_config() / "kelto.lock"));
}

TEST(GlobalShortcut, OnlyTheKeyDownOfExactlyAltShiftWithTwoThreeOrFourTriggers) {
  std::vector<std::string> started;
  CaptureTriggers triggers{
      .capture_area = [&] { started.push_back("area"); },
      .toggle_recording = [&] { started.push_back("recording"); },
      .capture_full_screen = [&] { started.push_back("full screen"); },
  };
  // Modifiers form a bit mask that must match exactly: the rows below add control or super, or
  // drop shift, and none of those may start anything.
  const unsigned alt_shift = platform::alt | platform::shift;
  struct Row {
    Shortcut shortcut;
    KeyState state;
    std::vector<std::string> started;
  };
  for (const Row& row : {
           Row{{alt_shift, "2"}, KeyState::pressed, {"area"}},
           Row{{alt_shift, "3"}, KeyState::pressed, {"recording"}},
           Row{{alt_shift, "4"}, KeyState::pressed, {"full screen"}},
           Row{{alt_shift, "2"}, KeyState::released, {}},
           Row{{alt_shift | platform::control, "2"}, KeyState::pressed, {}},
           Row{{alt_shift | platform::super, "4"}, KeyState::pressed, {}},
           Row{{platform::alt, "2"}, KeyState::pressed, {}},
           Row{{alt_shift, "5"}, KeyState::pressed, {}},
       }) {
    // The callbacks append to this shared list, so it is emptied to keep one row's triggers out of
    // the next comparison.
    started.clear();
    on_global_shortcut(triggers, row.shortcut, row.state);
    EXPECT_EQ(started, row.started) << row.shortcut.modifiers << "+" << row.shortcut.key;
  }
}

TEST(InstanceLock, OpensAgainWhileItsHandleIsOpenAndKeepsAFileLeftBehind) {
  test::TestHome home;
  std::filesystem::path path = home.app_config() / "kelto.lock";
  std::filesystem::create_directories(path.parent_path());
  test::write_text(path, "left by an ended copy");
  InstanceLock lock;
  lock.acquire();
  EXPECT_TRUE(lock.held());
  // A second acquire on a held lock must leave it held.
  lock.acquire();
  EXPECT_TRUE(lock.held());
  // The text written above is 21 bytes long, so an unchanged size means that opening the file kept
  // its content.
  EXPECT_EQ(std::filesystem::file_size(path), 21u) << "the lock file is never truncated";
}

TEST(InstanceLock, ALinkInItsPlaceIsNotFollowed) {
  test::TestHome home;
  std::filesystem::path path = home.app_config() / "kelto.lock";
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::path target = home.app_config().parent_path() / "elsewhere";
  // The link dangles, since its target is never created. An open that followed it could create the
  // target, so the test checks for that file as well as for the lock.
  std::filesystem::create_symlink(target, path);
  InstanceLock lock;
  lock.acquire();
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace hotkeys
