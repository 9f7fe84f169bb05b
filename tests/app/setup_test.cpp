/*
 * Runs setup_app against a fake shell, fake launch-at-login switch and a settings file in a test
 * home, then looks at what it left in the window, ring, share and language state. The settings
 * have to be stored before setup_app is called, as it reads them during the call. A second fixture
 * passes in named steps that log themselves, which shows their order and what a tray failure
 * stops. The UI language is state of the whole process, so it outlives a single test.
 */
#include "app/setup.hpp"

#include <gtest/gtest.h>

#include "core/fake_shell.hpp"
#include "settings/ui_language.hpp"
#include "share/share_state.hpp"
#include "support/test_home.hpp"

namespace {

// A launch-at-login switch held in memory. It counts a write before it looks at the failure, so
// refused attempts are counted too, and a refused write leaves the registered state as it was.
class FakeLaunchAtLogin : public settings::LaunchAtLogin {
 public:
  bool registered() const override { return m_registered; }
  core::Expected<void> set(bool enabled) override {
    ++m_writes;
    if (m_failure) return core::fail(*m_failure);
    m_registered = enabled;
    return {};
  }

  bool m_registered = false;
  int m_writes = 0;
  std::optional<std::string> m_failure;
};

class Setup : public testing::Test {
 protected:
  void store(const std::string& settings) { test::write_text(m_home.app_config() / "settings.json", settings); }

  test::TestHome m_home;
  // Both windows start visible, so a hidden ring after set-up proves that set-up hid it.
  core::FakeShell m_shell{{{"main", true}, {"radial", true}}, {}};
  app::AreaStates m_states = app::make_area_states();
  FakeLaunchAtLogin m_launch;
};

TEST_F(Setup, HidesTheRingAndTakesTheStoredSwitchesAndLanguage) {
  // The stored language is trimmed and lowered before use: " ZH " gives zh. The switches are
  // stored as false here and autostart as true, and the fake launch switch starts out
  // unregistered, so autostart needs a write.
  store(R"({"dragEnabled": false, "shareEnabled": false, "language": " ZH ", "autostart": true})");
  ASSERT_TRUE(app::setup_app(m_shell, m_states, m_launch));
  EXPECT_FALSE(m_shell.is_visible("radial"));
  EXPECT_TRUE(m_shell.is_visible("main"));
  EXPECT_FALSE(m_states.ring.drag_enabled.load());
  EXPECT_FALSE(m_states.share.enabled.load());
  EXPECT_EQ(settings::ui_language(), "zh");
  EXPECT_TRUE(m_launch.m_registered);
}

// Stored false meets a switch that is already off, so nothing may be written.
TEST_F(Setup, LeavesLaunchAtLoginAloneWhenItMatches) {
  store(R"({"autostart": false})");
  ASSERT_TRUE(app::setup_app(m_shell, m_states, m_launch));
  EXPECT_EQ(m_launch.m_writes, 0);
}

// First there is no settings file and the locale zh_TW gives zh. Then a stored language that is
// not supported counts as none, and the German locale, not supported either, falls back to en.
TEST_F(Setup, WithoutAStoredLanguageTheLocaleDecides) {
  ::setenv("LANG", "zh_TW.UTF-8", 1);
  ASSERT_TRUE(app::setup_app(m_shell, m_states, m_launch));
  EXPECT_EQ(settings::ui_language(), "zh");
  ::setenv("LANG", "de_DE.UTF-8", 1);
  store(R"({"language": "klingon"})");
  ASSERT_TRUE(app::setup_app(m_shell, m_states, m_launch));
  EXPECT_EQ(settings::ui_language(), "en");
  ::unsetenv("LANG");
}

TEST_F(Setup, AFailedLaunchAtLoginSyncIsPrintedAndSetUpGoesOn) {
  store(R"({"autostart": true, "dragEnabled": false})");
  m_launch.m_failure = "Could not write Kelto.desktop: denied";
  testing::internal::CaptureStderr();
  ASSERT_TRUE(app::setup_app(m_shell, m_states, m_launch));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Could not sync launch at login: Could not write Kelto.desktop: denied\n");
  EXPECT_FALSE(m_states.ring.drag_enabled.load());
}

}  // namespace

namespace {

class SetupOrder : public Setup {
 protected:
  app::SetupSteps steps(std::optional<std::string> tray_failure = std::nullopt) {
    // The name is captured by value because the returned step runs after this call has ended.
    auto step = [this](std::string name) { return [this, name] { m_done.push_back(name); }; };
    return app::SetupSteps{
        .acquire_instance_lock = step("lock"),
        .restore_update_notice = step("update notice"),
        .create_tray = [this, tray_failure]() -> core::Expected<void> {
          // Notes the language at the moment the tray is made, so the log shows whether the stored
          // language was applied before it.
          m_done.push_back("tray in " + settings::ui_language());
          if (tray_failure) return core::fail(*tray_failure);
          return {};
        },
        .register_hotkeys = step("hotkeys"),
        .start_ring_watcher = step("ring watcher"),
        .start_share_service = step("share service"),
        .start_daily_update_check = step("update check"),
    };
  }

  std::vector<std::string> m_done;
};

TEST_F(SetupOrder, RunsEveryStepInItsOrderWithTheTrayInTheStoredLanguage) {
  store(R"({"language": "zh"})");
  ASSERT_TRUE(app::setup_app(m_shell, m_states, m_launch, steps()));
  EXPECT_EQ(m_done, (std::vector<std::string>{"lock", "update notice", "tray in zh", "hotkeys", "ring watcher",
                                              "share service", "update check"}));
}

// The tray's own message comes back unchanged, and the log ends at the tray: hotkeys, ring
// watcher, share service and update check are not started.
TEST_F(SetupOrder, ATrayFailureIsTheErrorAndNothingAfterTheTrayStarts) {
  store(R"({"language": "en", "dragEnabled": false})");
  auto ready = app::setup_app(m_shell, m_states, m_launch, steps("Could not decode the tray image: not a PNG image"));
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().message, "Could not decode the tray image: not a PNG image");
  EXPECT_EQ(m_done, (std::vector<std::string>{"lock", "update notice", "tray in en"}));
  EXPECT_FALSE(m_states.ring.drag_enabled.load()) << "the steps before the tray ran";
}

}  // namespace
