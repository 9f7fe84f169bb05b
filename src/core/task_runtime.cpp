/*
 * Runs work on a thread pool or on detached threads and counts both in m_running. begin_work
 * raises the count before the work is handed over, and end_work lowers it once the work has ended
 * or failed. wait_idle sleeps until the count is zero, so a task that calls it would wait for
 * itself.
 */
#include "core/task_runtime.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cstdio>
#include <system_error>
#include <thread>

#include "core/json.hpp"
#include "core/log.hpp"

namespace core {

std::string panic_text(std::uint64_t job, std::exception_ptr failure) {
  try {
    // Rethrowing is the way to learn the type behind an exception_ptr.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return fmt::format("task {} panicked with message {}", job, to_compact(Json(std::string(e.what()))));
  } catch (const std::string& text) {
    return fmt::format("task {} panicked with message {}", job, to_compact(Json(text)));
  } catch (const char* text) {
    return fmt::format("task {} panicked with message {}", job, to_compact(Json(std::string(text))));
  } catch (...) {
    return fmt::format("task {} panicked", job);
  }
}

TaskRuntime::TaskRuntime(std::size_t threads) : m_pool(std::make_unique<asio::thread_pool>(threads)) {}

TaskRuntime::~TaskRuntime() {
  // The pool's join knows nothing of the detached threads, which still use this object; the count
  // covers them.
  wait_idle();
  m_pool->join();
}

void TaskRuntime::begin_work() {
  std::lock_guard lock(m_mutex);
  ++m_running;
}

void TaskRuntime::end_work() {
  std::lock_guard lock(m_mutex);
  if (--m_running == 0) m_idle.notify_all();
}

void TaskRuntime::spawn(std::function<void()> task) {
  begin_work();
  // The catches keep the count right: an exception that got past them would skip end_work.
  asio::post(*m_pool, [this, task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& e) {
      core::log("kelto: a background task failed: {}", e.what());
    } catch (...) {
      core::log_line("kelto: a background task failed");
    }
    end_work();
  });
}

Expected<void> TaskRuntime::spawn_thread(std::string name, std::function<void()> body) {
  begin_work();
  try {
    std::thread thread([this, name, body = std::move(body)] {
      // Linux allows 16 bytes with the closing NUL, and a longer name would be refused whole, so
      // it is cut to 15.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      try {
        body();
      } catch (const std::exception& e) {
        core::log("kelto: thread {} failed: {}", name, e.what());
      } catch (...) {
        core::log("kelto: thread {} failed", name);
      }
      end_work();
    });
    thread.detach();
  } catch (const std::system_error& e) {
    // No thread started, so the count taken above is given back here; otherwise wait_idle would
    // never return.
    end_work();
    return fail(os_error_text(e.code().value()));
  }
  return {};
}

void TaskRuntime::wait_idle() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [this] { return m_running == 0; });
}

}  // namespace core
