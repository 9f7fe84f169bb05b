#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "capture/capture_records.hpp"
#include "capture/capture_session.hpp"
#include "capture/capture_state.hpp"
#include "capture/result_card.hpp"
#include "core/error.hpp"
#include "core/records.hpp"
#include "core/shell.hpp"
#include "core/task_runtime.hpp"
#include "editor/editor_state.hpp"
#include "history/history_store.hpp"
#include "recording/recording_state.hpp"

namespace recording {

struct RecordingTimings {
  // ffmpeg still running this long after its start counts as recording.
  std::chrono::milliseconds start_check{400};
  // After "q", how long ffmpeg may take to finish the file before it is killed, and how often it
  // is asked whether it has ended.
  std::chrono::milliseconds stop_deadline{5000};
  std::chrono::milliseconds stop_poll{60};
  // How long the file may take to reach a size that stays, and how often it is measured.
  std::chrono::milliseconds settle_deadline{3000};
  std::chrono::milliseconds settle_poll{80};
  std::chrono::milliseconds card_lifetime = capture::kResultCardLifetime;
};

// Everything a recording works with. Every member outlives the recording.
struct RecordingContext {
  core::Shell& shell;
  core::TaskRuntime& runtime;
  RecordingState& state;
  capture::CaptureState& capture;
  editor::EditorState& editor;
  history::HistoryState& history;
  RecordingTimings timings;
  // The ffmpeg to run; the tool locator's by default.
  std::function<std::optional<std::filesystem::path>()> locate_ffmpeg;
};

// Starts ffmpeg on the area `rect` of the capture session's monitor, writing a new
// "Kelto Recording {%Y-%m-%d %H.%M.%S}.mp4" in the recording folder. Once ffmpeg runs, the session
// ends (the windows hidden for it stay hidden), the "recorder" window is shown at the bottom of
// the primary monitor and "recording://started" is sent. A failed start leaves the capture
// session as it was and no file behind.
core::Expected<recording::RecordingSession> begin_recording(const RecordingContext& context,
                                                            const capture::NormalizedRect& rect,
                                                            const capture::RecordingOptions& options);

// Stops the recording, waits for its file, hides the recorder, brings the hidden windows back and
// announces the video (result card, else the editor; history; "app://file-result"). None when no
// recording runs. The slot is emptied before any wait, so the status and a second stop answer at
// once meanwhile.
core::Expected<std::optional<recording::RecordingSession>> finish_recording(const RecordingContext& context);

// The running recording's session, or none.
core::Expected<std::optional<recording::RecordingSession>> current_recording(RecordingState& state);

// Asks ffmpeg to finish ("q" on its stdin) and waits for it to end; kills it at the deadline.
// Fails only when asking whether it has ended fails.
core::Expected<void> stop_recorder_process(ActiveRecording& recording, const RecordingTimings& timings);

// True once the file has a size other than 0 that stays the same between two measurements.
bool wait_for_settled_file(const std::filesystem::path& path, const RecordingTimings& timings);

// At exit: ffmpeg stopped without waiting for the file or touching a window. The slot's lock is
// held only to take the recording out.
void abort_recording(RecordingState& state, const RecordingTimings& timings = {});

}  // namespace recording
