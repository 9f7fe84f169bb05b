#include "app/window_rules.hpp"

#include <gtest/gtest.h>

#include "core/fake_shell.hpp"

namespace {

class WindowRules : public testing::Test {
 protected:
  core::FakeShell m_shell;
  core::TaskRuntime m_runtime{2};
  commands::AppHandle m_app{m_shell, m_runtime};
  share::ShareState m_share;
};

TEST_F(WindowRules, TheFourLongLivedWindowsHideInsteadOfClosing) {
  for (const char* label : {"main", "radial", "pin", "editor"}) {
    ASSERT_TRUE(m_shell.show_window(label));
    EXPECT_TRUE(app::handle_window_event(m_app, m_share, label, core::WindowEvent::close_requested)) << label;
    EXPECT_FALSE(m_shell.is_visible(label)) << label;
    EXPECT_TRUE(m_shell.has_window(label)) << label;
  }
}

TEST_F(WindowRules, OtherWindowsClose) {
  for (const char* label : {"capture", "recorder", "result-0a1b", "share-42", "Main", "editors"}) {
    EXPECT_FALSE(app::handle_window_event(m_app, m_share, label, core::WindowEvent::close_requested)) << label;
  }
  EXPECT_FALSE(app::handle_window_event(m_app, m_share, "main", core::WindowEvent::destroyed));
  EXPECT_TRUE(m_shell.calls().empty());
}

TEST_F(WindowRules, ANoticeClosedWithoutAnAnswerDeclinesItsOffer) {
  auto channel = std::make_shared<share::DecisionChannel>();
  m_share.pending_offers.lock()->emplace("t1", share::ShareOfferSlot{share::AnswerSender(channel), "share-42", 0});
  EXPECT_FALSE(app::handle_window_event(m_app, m_share, "share-42", core::WindowEvent::close_requested));
  EXPECT_FALSE(app::handle_window_event(m_app, m_share, "share-41", core::WindowEvent::destroyed));
  EXPECT_EQ(m_share.pending_offers.lock()->size(), 1u);
  EXPECT_FALSE(app::handle_window_event(m_app, m_share, "share-42", core::WindowEvent::destroyed));
  EXPECT_EQ(channel->wait_for(std::chrono::seconds(1)), share::ShareDecision::decline);
  EXPECT_TRUE(m_share.pending_offers.lock()->empty());
}

TEST_F(WindowRules, ShowMainWindowShowsRestoresAndFocusesEvenWhenOneStepFails) {
  (void)m_shell.hide_window("main");
  m_shell.fail_operation("unminimize", "not now");
  app::show_main_window(m_app);
  auto calls = m_shell.calls();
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
  EXPECT_EQ(events[0].payload, "\"errCaptureInterrupted\"");
  EXPECT_EQ(events[0].target, "");
}

TEST_F(WindowRules, FocusWindowPageOfAnUnknownLabelReportsNothing) {
  app::focus_window_page(m_app, "nowhere");
  EXPECT_EQ(m_shell.calls(), (std::vector<std::string>{"focus-page nowhere"}));
}

TEST(ShareNoticeLabel, NeedsTheDashAndAnIdentifierPlace) {
  EXPECT_TRUE(app::is_share_notice_label("share-"));
  EXPECT_TRUE(app::is_share_notice_label("share-1f"));
  EXPECT_FALSE(app::is_share_notice_label("share"));
  EXPECT_FALSE(app::is_share_notice_label("result-1"));
}

}  // namespace
