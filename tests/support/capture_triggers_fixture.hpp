#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "capture/triggers.hpp"
#include "core/fake_shell.hpp"
#include "support/fake_screen_grab.hpp"
#include "support/test_home.hpp"

namespace test {

// A capture context on a fake shell and screen grab in a home of the test's own, and the
// failures its triggers report, in order.
class CaptureTriggersTest : public testing::Test {
 protected:
  capture::CaptureContext context() {
    return capture::CaptureContext{
        m_shell, m_runtime, m_state, m_editor, m_history, m_grab, {std::chrono::milliseconds(20)}};
  }

  capture::FailureReport report() {
    return [this](std::string_view message) {
      std::lock_guard lock(m_mutex);
      m_reports.emplace_back(message);
    };
  }

  // Every report so far, once the triggers' tasks have run.
  std::vector<std::string> reports() {
    m_runtime.wait_idle();
    std::lock_guard lock(m_mutex);
    return m_reports;
  }

  TestHome m_home;
  core::FakeShell m_shell;
  core::TaskRuntime m_runtime{4};
  capture::CaptureState m_state;
  editor::EditorState m_editor;
  history::HistoryState m_history;
  FakeScreenGrab m_grab;

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_reports;
};

}  // namespace test
