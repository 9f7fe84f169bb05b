#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "capture/capture_session.hpp"
#include "core/error.hpp"
#include "recording/recording_state.hpp"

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

// What the recording area lends the recording toggle.
struct RecordingControl {
  recording::RecordingState& state;
  // Stops the running recording, saves and announces its video. Unset until the recording area
  // provides it; a recording cannot run before then.
  std::function<core::Expected<void>()> finish_recording;
};

// Without a running recording, the overlay in mode "recording" (the page then starts the
// recording of the chosen area); with one, a task that stops it.
void toggle_recording(const CaptureContext& context, const RecordingControl& recording, FailureReport report);

}  // namespace capture
