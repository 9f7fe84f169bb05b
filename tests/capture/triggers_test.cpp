/*
 * Starts captures through the trigger functions and checks what reaches the user: failures go to
 * the report callback, while a success reports nothing and shows in the session, the overlay or
 * the history. Results are read straight after each call, without waiting.
 */
#include "capture/triggers.hpp"

#include <gtest/gtest.h>

#include "support/capture_triggers_fixture.hpp"

namespace {

class Triggers : public test::CaptureTriggersTest {};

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

  // Cleared so that the exception is the only failure left. Reports add up, so the next check
  // lists both.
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
