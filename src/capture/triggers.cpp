/*
 * Starts captures as tasks; each closure holds its own copy of the context, since the caller's may
 * be gone before the work runs.
 */
#include "capture/triggers.hpp"

namespace capture {

void capture_in_mode(const CaptureContext& context, std::string mode, FailureReport report) {
  run_reported(
      context.runtime, [context, mode = std::move(mode)] { return begin_capture(context, mode); }, std::move(report));
}

void capture_full_screen_async(const CaptureContext& context, FailureReport report) {
  run_reported(
      context.runtime, [context] { return capture_full_screen(context); }, std::move(report));
}

}  // namespace capture
