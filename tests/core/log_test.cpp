/*
 * Checks where log lines go: to the installed sink, or to the standard error stream when the sink
 * is empty. The sink is shared by the whole process, and these sinks refer to a local vector, so
 * each test resets it before that vector goes away.
 */
#include "core/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace core {
namespace {

TEST(Log, ASinkTakesEveryLineWithoutItsNewlineUntilItIsReplaced) {
  std::vector<std::string> lines;
  set_log_sink([&](std::string_view line) { lines.emplace_back(line); });
  log_line("kelto: one");
  log("Could not register global shortcut {}: {}", "Alt+Shift+2", "held by another program");
  set_log_sink({});
  // Only the stream gets the newline; the sink above received bare lines.
  testing::internal::CaptureStderr();
  log("kelto: {}", "to the standard error stream");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kelto: to the standard error stream\n");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "kelto: one", "Could not register global shortcut Alt+Shift+2: held by another program"}));
}

TEST(Log, LinesOfManyThreadsStayWhole) {
  std::vector<std::string> lines;
  // The vector has no lock of its own, so this relies on the logger calling the sink for one line
  // at a time.
  set_log_sink([&](std::string_view line) { lines.emplace_back(line); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) log("thread {} line {}", t, i);
    });
  }
  // Joining first means no thread is still appending when the 4 * 200 lines are counted.
  for (std::thread& thread : threads) thread.join();
  set_log_sink({});
  ASSERT_EQ(lines.size(), 800u);
  for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("thread ")) << line;
}

}  // namespace
}  // namespace core
