/*
 * Connects the capture triggers to the capture and recording code. The capture context and the
 * failure report are built once and copied into each callback, since the callbacks run after this
 * function has returned.
 */
#include "app/capture_triggers.hpp"

#include "app/window_rules.hpp"
#include "capture/triggers.hpp"
#include "recording/recorder.hpp"
#include "recording/recording_toggle.hpp"

namespace app {

hotkeys::CaptureTriggers capture_triggers(commands::AppHandle& app, AreaStates& states) {
  capture::CaptureContext context{
      app.shell(), app.runtime(), states.capture, states.editor, states.history, *states.screen_grab, {}};
  // Holds app by reference, so app must outlive the returned triggers.
  capture::FailureReport report = [&app](std::string_view message) {
    emit_app_error(app, message);
    show_main_window(app);
  };
  return hotkeys::CaptureTriggers{
      .capture_area = [context, report] { capture::capture_in_mode(context, "screenshot", report); },
      .toggle_recording =
          [context, report, &app, &states] {
            // Built afresh at each toggle from the referenced app and states, which must still
            // exist then.
            recording::RecordingContext recorder{
                app.shell(), app.runtime(), states.recording, states.capture, states.editor, states.history, {}, {}};
            recording::toggle_recording(context, recording::recording_control(recorder), report);
          },
      .capture_full_screen = [context, report] { capture::capture_full_screen_async(context, report); },
  };
}

}  // namespace app
