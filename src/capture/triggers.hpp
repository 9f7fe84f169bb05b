#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "capture/capture_session.hpp"
#include "core/error.hpp"
#include "core/page_keys.hpp"
#include "core/task_runtime.hpp"

namespace capture {

// The captures that the hotkeys and the tray start on the main thread: each returns at once and
// runs its work as a task. A failure has no one to reply to, so it goes to `report` (the program
// sends it to every page as "app://error" and brings the home window forward); a task that fails
// by an exception is reported as "errCaptureInterrupted".
using FailureReport = std::function<void(std::string_view message)>;

// `begin_capture` with the mode: the overlay opens over the monitor under the pointer.
void capture_in_mode(const CaptureContext& context, std::string mode, FailureReport report);

// `capture_full_screen`: the monitor under the pointer is saved at once.
void capture_full_screen_async(const CaptureContext& context, FailureReport report);

// Runs `work` as a task and reports its failure; the result itself was already served by the work.
template <class Work>
void run_reported(core::TaskRuntime& runtime, Work work, FailureReport report) {
  runtime.spawn([&runtime, work = std::move(work), report = std::move(report)] {
    auto outcome = runtime.run_job(work);
    if (!outcome) {
      report(core::keys::capture_interrupted);
    } else if (!*outcome) {
      report(outcome->error().message);
    }
  });
}

}  // namespace capture
