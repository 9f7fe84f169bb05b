#include "recording/recording_toggle.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "core/fake_shell.hpp"
#include "support/fake_screen_grab.hpp"
#include "support/test_home.hpp"

namespace {

using namespace std::chrono_literals;

class RecordingToggle : public testing::Test {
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
  recording::RecordingState m_recording;
  test::FakeScreenGrab m_grab;
  std::mutex m_mutex;
  std::vector<std::string> m_reports;
};

TEST_F(RecordingToggle, TheRecordingToggleChoosesAnAreaOrStopsTheRecording) {
  int stops = 0;
  recording::RecordingControl control{m_recording, [&stops]() -> core::Expected<void> {
                                        ++stops;
                                        return core::fail("ffmpeg did not stop");
                                      }};
  recording::toggle_recording(context(), control, report());
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(m_state.session.copy().value()->mode, "recording");
  EXPECT_EQ(stops, 0);

  ASSERT_TRUE(m_recording.active.replace(recording::ActiveRecording{}));
  recording::toggle_recording(context(), control, report());
  EXPECT_EQ(reports(), std::vector<std::string>{"ffmpeg did not stop"});
  EXPECT_EQ(stops, 1);
}

}  // namespace
