#pragma once

#include <functional>

#include "capture/triggers.hpp"
#include "core/error.hpp"
#include "recording/recorder.hpp"
#include "recording/recording_state.hpp"

namespace recording {

// What the recording toggle needs of the recording area.
struct RecordingControl {
  RecordingState& state;
  // Stops the running recording, saves and announces its video.
  std::function<core::Expected<void>()> finish_recording;
};

RecordingControl recording_control(const RecordingContext& context);

// Without a running recording, the capture overlay in mode "recording" (the page then starts the
// recording of the chosen area); with one, a task that stops it.
void toggle_recording(const capture::CaptureContext& context, const RecordingControl& recording,
                      capture::FailureReport report);

}  // namespace recording
