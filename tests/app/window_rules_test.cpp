/*
 * Feeds window events to handle_window_event and checks its answer together with the windows,
 * capture and share offers behind it. True means the close was handled by hiding; false lets the
 * window go. Closing the overlay also ends the capture, and a destroyed share notice declines its
 * offer. The remaining tests cover bringing up the home window, the error event, page focus and
 * the label test for share notices.
 */
#include "app/window_rules.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/capture_state.hpp"
#include "core/fake_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

class WindowRules : public testing::Test {
 protected:
  core::FakeShell m_shell;
  core::TaskRuntime m_runtime{2};
  // Built from the shell and the runtime, so it has to stay declared after both.
  commands::AppHandle m_app{m_shell, m_runtime};
  share::ShareState m_share;
  capture::CaptureState m_capture;
};

// Hiding keeps the window in existence, so it can be shown again without being created anew.
TEST_F(WindowRules, TheLongLivedWindowsHideInsteadOfClosing) {
  for (const char* label : {"main", "radial", "pin", "editor", "recorder", "capture"}) {
    ASSERT_TRUE(m_shell.show_window(label));
    EXPECT_TRUE(app::handle_window_event(m_app, m_share, m_capture, label, core::WindowEvent::close_requested))
        << label;
    EXPECT_FALSE(m_shell.is_visible(label)) << label;
    EXPECT_TRUE(m_shell.has_window(label)) << label;
  }
}

TEST_F(WindowRules, ClosingTheOverlayCancelsTheCapture) {
  test::TempDir folder;
  std::filesystem::path frozen = folder.path() / "screen-1.png";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // session names it.
  std::ofstream(frozen) << "frozen";
  ASSERT_TRUE(m_capture.session.replace(capture::CaptureSession{"screenshot", {.path = frozen.string()}}));
  // This list stands for what a capture start would have hidden; ending the capture shows these
  // windows again.
  ASSERT_TRUE(m_capture.hidden_windows.replace({"main", "editor"}));
  (void)m_shell.hide_window("main");
  ASSERT_TRUE(m_shell.show_window("capture"));

  EXPECT_TRUE(app::handle_window_event(m_app, m_share, m_capture, "capture", core::WindowEvent::close_requested));
  EXPECT_FALSE(m_shell.is_visible("capture"));
  EXPECT_TRUE(m_shell.has_window("capture"));
  EXPECT_EQ(m_capture.session.copy().value(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(frozen));
  EXPECT_TRUE(m_shell.is_visible("main"));
  EXPECT_TRUE(m_shell.is_visible("editor"));
}

// Labels have to match in full and by case: "Main", "editors" and "captures" are no long-lived
// windows. Even main is left alone when the event is destroyed, and the shell gets no call in any
// of these cases.
TEST_F(WindowRules, OtherWindowsClose) {
  for (const char* label : {"result-0a1b", "share-42", "Main", "editors", "captures"}) {
    EXPECT_FALSE(app::handle_window_event(m_app, m_share, m_capture, label, core::WindowEvent::close_requested))
        << label;
  }
  EXPECT_FALSE(app::handle_window_event(m_app, m_share, m_capture, "main", core::WindowEvent::destroyed));
  EXPECT_TRUE(m_shell.calls().empty());
}

TEST_F(WindowRules, ANoticeClosedWithoutAnAnswerDeclinesItsOffer) {
  auto channel = std::make_shared<share::DecisionChannel>();
  // The lock lives until the end of this statement, so the next handler call can take it.
  m_share.pending_offers.lock()->emplace("t1", share::ShareOfferSlot{share::AnswerSender(channel), "share-42", 0});
  // A close request alone does not answer the offer, nor does the end of a notice with another
  // label. The offer is removed and declined when its own window, share-42, is destroyed.
  EXPECT_FALSE(app::handle_window_event(m_app, m_share, m_capture, "share-42", core::WindowEvent::close_requested));
  EXPECT_FALSE(app::handle_window_event(m_app, m_share, m_capture, "share-41", core::WindowEvent::destroyed));
  EXPECT_EQ(m_share.pending_offers.lock()->size(), 1u);
  EXPECT_FALSE(app::handle_window_event(m_app, m_share, m_capture, "share-42", core::WindowEvent::destroyed));
  EXPECT_EQ(channel->wait_for(std::chrono::seconds(1)), share::ShareDecision::decline);
  EXPECT_TRUE(m_share.pending_offers.lock()->empty());
}

TEST_F(WindowRules, ShowMainWindowShowsRestoresAndFocusesEvenWhenOneStepFails) {
  (void)m_shell.hide_window("main");
  m_shell.fail_operation("unminimize", "not now");
  app::show_main_window(m_app);
  auto calls = m_shell.calls();
  // Looks at the last three calls because the hide above is in the log too. The failed unminimize
  // is still logged, and the focus after it still happens.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
  EXPECT_TRUE(m_shell.is_visible("main"));
}

TEST_F(WindowRules, ShowMainWindowWithoutAHomeWindowDoesNothing) {
  core::FakeShell bare({{"editor", false}}, {});
  commands::AppHandle app(bare, m_runtime);
  app::show_main_window(app);
  EXPECT_TRUE(bare.calls().empty());
}

TEST_F(WindowRules, AppErrorGoesToStandardErrorAndEveryPage) {
  testing::internal::CaptureStderr();
  app::emit_app_error(m_app, "errCaptureInterrupted");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "errCaptureInterrupted\n");
  auto events = m_shell.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "app://error");
  // The payload is JSON, so the message arrives in quotes, while standard error gets the bare text
  // and a line end.
  EXPECT_EQ(events[0].payload, "\"errCaptureInterrupted\"");
  EXPECT_EQ(events[0].target, "");
}

// The call reaches the shell although no such window exists; the failure is neither returned nor
// raised as an event.
TEST_F(WindowRules, FocusWindowPageOfAnUnknownLabelReportsNothing) {
  app::focus_window_page(m_app, "nowhere");
  EXPECT_EQ(m_shell.calls(), (std::vector<std::string>{"focus-page nowhere"}));
}

// The prefix with its dash is enough: "share-" passes with nothing behind it, "share" does not.
TEST(ShareNoticeLabel, NeedsTheDashAndAnIdentifierPlace) {
  EXPECT_TRUE(app::is_share_notice_label("share-"));
  EXPECT_TRUE(app::is_share_notice_label("share-1f"));
  EXPECT_FALSE(app::is_share_notice_label("share"));
  EXPECT_FALSE(app::is_share_notice_label("result-1"));
}

}  // namespace
