#pragma once

#include "commands/command_table.hpp"
#include "recording/recorder.hpp"

namespace recording {

// What the recording commands work with besides the shell and the runtime of each call.
struct RecordingServices {
  RecordingState& state;
  capture::CaptureState& capture;
  editor::EditorState& editor;
  history::HistoryState& history;
  RecordingTimings timings;

  RecordingContext context(commands::AppHandle& app) const {
    return RecordingContext{app.shell(), app.runtime(), state, capture, editor, history, timings, {}};
  }
};

// `start_recording`, `stop_recording` and `recording_status`.
void register_commands(commands::CommandTable& table, RecordingServices services);

}  // namespace recording
