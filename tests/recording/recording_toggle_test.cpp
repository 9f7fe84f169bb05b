/*
 * Checks that one toggle call either opens a capture session in recording mode or, once a
 * recording is active, runs the stop callback and hands its error to the reporter.
 */
#include "recording/recording_toggle.hpp"

#include <gtest/gtest.h>

#include "support/capture_triggers_fixture.hpp"

namespace {

class RecordingToggle : public test::CaptureTriggersTest {
 protected:
  recording::RecordingState m_recording;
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

  // Filling the active slot is what turns the next toggle into a stop; the first call left stops
  // at 0.
  ASSERT_TRUE(m_recording.active.replace(recording::ActiveRecording{}));
  recording::toggle_recording(context(), control, report());
  EXPECT_EQ(reports(), std::vector<std::string>{"ffmpeg did not stop"});
  EXPECT_EQ(stops, 1);
}

}  // namespace
