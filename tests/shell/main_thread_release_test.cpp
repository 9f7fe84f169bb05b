#include "shell/main_thread_release.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Notes the thread that destroys it.
struct Probe {
  std::optional<std::thread::id>* destroyed_on;
  ~Probe() { *destroyed_on = std::this_thread::get_id(); }
};

// The main thread's queue as the shell keeps it: tasks posted from anywhere, run when the main
// thread gets to them, refused once it has closed.
struct MainThread {
  std::thread::id id = std::this_thread::get_id();
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool closed = false;

  std::function<bool()> on_main() {
    return [this] { return std::this_thread::get_id() == id; };
  }
  shell::MainPost post() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex);
      if (closed) return false;
      tasks.push_back(std::move(task));
      return true;
    };
  }
  void run_tasks() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(mutex);
      now.swap(tasks);
    }
    for (auto& task : now) task();
  }
};

// The shared object ends up with a pool thread alone, as an answer does whose command finished
// there after the main thread had let go.
void let_go_last_on_a_pool_thread(std::shared_ptr<Probe> shared) {
  std::thread pool([held = std::move(shared)]() mutable { held.reset(); });
  pool.join();
}

TEST(ShareReleasedOnMain, TheLastReleaseOnAPoolThreadHappensOnTheMainThread) {
  MainThread main;
  std::optional<std::thread::id> destroyed_on;
  auto shared = shell::share_released_on_main(std::make_unique<Probe>(&destroyed_on), main.on_main(), main.post());
  let_go_last_on_a_pool_thread(std::move(shared));
  EXPECT_FALSE(destroyed_on) << "destroyed on the pool thread";
  main.run_tasks();
  ASSERT_TRUE(destroyed_on);
  EXPECT_EQ(*destroyed_on, main.id);
}

TEST(ShareReleasedOnMain, TheLastReleaseOnTheMainThreadHappensAtOnce) {
  MainThread main;
  std::optional<std::thread::id> destroyed_on;
  auto shared = shell::share_released_on_main(std::make_unique<Probe>(&destroyed_on), main.on_main(), main.post());
  std::thread pool([copy = shared]() mutable { copy.reset(); });
  pool.join();
  shared.reset();
  ASSERT_TRUE(destroyed_on);
  EXPECT_EQ(*destroyed_on, main.id);
  EXPECT_TRUE(main.tasks.empty());
}

TEST(ShareReleasedOnMain, AfterTheLoopHasEndedNothingIsReleasedOffTheMainThread) {
  MainThread main;
  main.closed = true;
  std::optional<std::thread::id> destroyed_on;
  auto* probe = new Probe{&destroyed_on};
  auto shared = shell::share_released_on_main(std::unique_ptr<Probe>(probe), main.on_main(), main.post());
  let_go_last_on_a_pool_thread(std::move(shared));
  EXPECT_FALSE(destroyed_on);
  // The test's own clean-up, on the main thread.
  delete probe;
}

}  // namespace
