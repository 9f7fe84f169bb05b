/*
 * Lets one trigger either open the capture overlay for a new recording or finish the running one,
 * depending on whether the shared slot holds a recording.
 */
#include "recording/recording_toggle.hpp"

namespace recording {

RecordingControl recording_control(const RecordingContext& context) {
  return RecordingControl{context.state, [context]() -> core::Expected<void> {
                            auto finished = finish_recording(context);
                            if (!finished) return std::unexpected(finished.error());
                            return {};
                          }};
}

void toggle_recording(const capture::CaptureContext& context, const RecordingControl& recording,
                      capture::FailureReport report) {
  bool running = false;
  {
    // The lock is released before either branch runs, as finishing takes the same slot. A poisoned
    // slot counts as not running.
    auto active = recording.state.active.lock();
    running = !active.poisoned() && active->has_value();
  }
  if (!running || !recording.finish_recording) {
    capture::capture_in_mode(context, "recording", std::move(report));
    return;
  }
  capture::run_reported(
      context.runtime, [finish = recording.finish_recording] { return finish(); }, std::move(report));
}

}  // namespace recording
