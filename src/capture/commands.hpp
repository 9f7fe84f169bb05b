#pragma once

#include "capture/capture_session.hpp"
#include "commands/command_table.hpp"

namespace capture {

// What the capture commands work with besides the shell and the runtime of each call.
struct CaptureServices {
  CaptureState& state;
  editor::EditorState& editor;
  history::HistoryState& history;
  platform::ScreenGrab& grab;
  CaptureTimings timings;

  CaptureContext context(commands::AppHandle& app) const {
    return CaptureContext{app.shell(), app.runtime(), state, editor, history, grab, timings};
  }
};

// `start_capture`, `capture_crop`, `capture_fullscreen`, `cancel_capture`, `get_capture_session`,
// `copy_file_to`, `open_screen_recording_settings` and `screen_capture_access_status`.
void register_commands(commands::CommandTable& table, CaptureServices services);

}  // namespace capture
