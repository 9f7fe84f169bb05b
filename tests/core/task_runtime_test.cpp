/*
 * Checks that background work survives exceptions and can be waited for. run_job hands back a
 * job's result, or a text with the job's number if it threw; spawn and spawn_thread start work
 * without a result, and wait_idle returns once both kinds are done.
 */
#include "core/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <stdexcept>

namespace core {
namespace {

TEST(TaskRuntime, TurnsAnEscapedExceptionIntoTheFailedJobText) {
  TaskRuntime runtime(2);
  auto ok = runtime.run_job([] { return 7; });
  EXPECT_EQ(ok.value(), 7);

  auto with_text = runtime.run_job([]() -> int { throw std::runtime_error("bad \"quote\" \\ here"); });
  ASSERT_FALSE(with_text.has_value());
  EXPECT_TRUE(
      std::regex_match(with_text.error(), std::regex(R"(task \d+ panicked with message "bad \\"quote\\" \\\\ here")")))
      << with_text.error();

  // An int is not a std::exception and carries no message, so the text ends after "panicked".
  auto without_text = runtime.run_job([]() -> int { throw 42; });
  EXPECT_TRUE(std::regex_match(without_text.error(), std::regex(R"(task \d+ panicked)"))) << without_text.error();
}

TEST(TaskRuntime, NumbersJobsApart) {
  TaskRuntime runtime(1);
  auto first = runtime.run_job([]() -> int { throw std::runtime_error("a"); });
  auto second = runtime.run_job([]() -> int { throw std::runtime_error("a"); });
  // Both jobs throw the same text, so only their numbers can differ.
  EXPECT_NE(first.error(), second.error());
}

TEST(TaskRuntime, WaitIdleWaitsForTasksAndThreads) {
  TaskRuntime runtime(4);
  std::atomic<int> finished{0};
  for (int i = 0; i < 20; ++i) {
    runtime.spawn([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++finished;
    });
  }
  ASSERT_TRUE(runtime
                  .spawn_thread("kelto-file-action-long-name",
                                [&] {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                  ++finished;
                                })
                  .has_value());
  // The work refers to the local counter, so it has to finish before the test returns: 20 tasks
  // and one thread make 21.
  runtime.wait_idle();
  EXPECT_EQ(finished.load(), 21);
}

TEST(TaskRuntime, AFailingTaskDoesNotStopTheRuntime) {
  TaskRuntime runtime(1);
  std::atomic<bool> ran{false};
  // No caller receives this exception; the next task must run all the same and wait_idle must
  // still return.
  runtime.spawn([] { throw std::runtime_error("lost"); });
  runtime.spawn([&] { ran = true; });
  runtime.wait_idle();
  EXPECT_TRUE(ran.load());
}

}  // namespace
}  // namespace core
