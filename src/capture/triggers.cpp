#include "capture/triggers.hpp"

#include "core/page_keys.hpp"

namespace capture {

namespace {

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

}  // namespace

void capture_in_mode(const CaptureContext& context, std::string mode, FailureReport report) {
  run_reported(
      context.runtime, [context, mode = std::move(mode)] { return begin_capture(context, mode); }, std::move(report));
}

void capture_full_screen_async(const CaptureContext& context, FailureReport report) {
  run_reported(
      context.runtime, [context] { return capture_full_screen(context); }, std::move(report));
}

void toggle_recording(const CaptureContext& context, const RecordingControl& recording, FailureReport report) {
  bool running = false;
  {
    auto active = recording.state.active.lock();
    running = !active.poisoned() && active->has_value();
  }
  if (!running || !recording.finish_recording) {
    capture_in_mode(context, "recording", std::move(report));
    return;
  }
  run_reported(
      context.runtime, [finish = recording.finish_recording] { return finish(); }, std::move(report));
}

}  // namespace capture
