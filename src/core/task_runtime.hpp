#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/error.hpp"

namespace asio {
class thread_pool;
}

namespace core {

// The text a failed job is answered with: "task 7 panicked with message \"boom\"", or
// "task 7 panicked" when what escaped carried no text.
std::string panic_text(std::uint64_t job, std::exception_ptr failure);

// A pool of worker threads for commands and their blocking work, plus the detached threads of
// long work (file actions, transfers), all counted so that a caller can wait until every one of
// them has finished.
class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t threads = 32);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs `task` on a worker. Nothing waits for it; an exception escaping it is printed and dropped.
  void spawn(std::function<void()> task);

  // Runs `job` on the calling thread as a numbered job. An exception escaping it is caught and
  // turned into the failed-job text of `panic_text`, kept apart from the job's own result.
  template <class Job>
  auto run_job(Job&& job) -> std::expected<decltype(job()), std::string> {
    std::uint64_t number = m_next_job.fetch_add(1) + 1;
    try {
      return job();
    } catch (...) {
      return std::unexpected(panic_text(number, std::current_exception()));
    }
  }

  // Starts a detached thread named `name` (at most 15 characters on Linux). Fails with the
  // system's text when no thread can be started.
  Expected<void> spawn_thread(std::string name, std::function<void()> body);

  // Blocks until no task and no thread started here is running.
  void wait_idle();

 private:
  void begin_work();
  void end_work();

  std::unique_ptr<asio::thread_pool> m_pool;
  std::atomic<std::uint64_t> m_next_job{0};
  std::mutex m_mutex;
  std::condition_variable m_idle;
  std::size_t m_running = 0;
};

}  // namespace core
