#include "capture/triggers.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "core/fake_shell.hpp"
#include "support/fake_screen_grab.hpp"
#include "support/test_home.hpp"

namespace {

using namespace std::chrono_literals;

class Triggers : public testing::Test {
 protected:
  capture::CaptureContext context() {
    return capture::CaptureContext{m_shell, m_runtime, m_state, m_editor, m_history, m_grab, {20ms}};
  }

  capture::FailureReport report() {
    return [this](std::string_view message) {
      std::lock_guard lock(m_mutex);
      m_reports.emplace_back(message);
    };
  }

  std::vector<std::string> reports() {
    m_runtime.wait_idle();
    std::lock_guard lock(m_mutex);
    return m_reports;
  }

  test::TestHome m_home;
  core::FakeShell m_shell;
  core::TaskRuntime m_runtime{4};
  capture::CaptureState m_state;
  editor::EditorState m_editor;
  history::HistoryState m_history;
  test::FakeScreenGrab m_grab;
  std::mutex m_mutex;
  std::vector<std::string> m_reports;
};

TEST_F(Triggers, AnAreaCaptureOpensTheOverlayAndReportsNothing) {
  capture::capture_in_mode(context(), "screenshot", report());
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(m_state.session.copy().value()->mode, "screenshot");
  EXPECT_TRUE(m_shell.is_visible("capture"));
}

TEST_F(Triggers, FailuresAreReportedAndACrashedJobIsAnInterruption) {
  m_grab.error = "errWinDesktopDC";
  capture::capture_in_mode(context(), "screenshot", report());
  EXPECT_EQ(reports(), std::vector<std::string>{"errWinDesktopDC"});

  m_grab.error.clear();
  m_grab.throws = true;
  capture::capture_full_screen_async(context(), report());
  EXPECT_EQ(reports(), (std::vector<std::string>{"errWinDesktopDC", "errCaptureInterrupted"}));
}

TEST_F(Triggers, AFullScreenCaptureSavesAtOnce) {
  capture::capture_full_screen_async(context(), report());
  EXPECT_TRUE(reports().empty());
  ASSERT_EQ(m_history.entries().size(), 1u);
}

}  // namespace
