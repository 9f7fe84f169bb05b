#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "capture/capture_records.hpp"
#include "capture/capture_state.hpp"
#include "capture/result_card.hpp"
#include "core/error.hpp"
#include "core/shell.hpp"
#include "core/task_runtime.hpp"
#include "editor/editor_state.hpp"
#include "history/history_store.hpp"
#include "platform/screen_grab.hpp"

namespace capture {

struct CaptureTimings {
  std::chrono::milliseconds card_lifetime = kResultCardLifetime;
};

// Everything a capture works with. Every member outlives the capture.
struct CaptureContext {
  core::Shell& shell;
  core::TaskRuntime& runtime;
  CaptureState& state;
  editor::EditorState& editor;
  history::HistoryState& history;
  platform::ScreenGrab& grab;
  CaptureTimings timings;
};

// The first step of a capture: the program's windows hidden, the monitor under the pointer frozen
// into a file, the session stored (the last one stored wins; a replaced session's file is
// deleted), the "capture" window laid over the monitor and focused, and "capture://ready" sent with
// the session. On any failure the hidden windows are shown again and no session of this capture
// is left behind.
core::Expected<CaptureSession> begin_capture(const CaptureContext& context, const std::string& mode);

// The second step: the frozen image cropped to the selection and saved as
// "Kelto-{%Y%m%d-%H%M%S}.png" (then " 2", " 3", ...) in the screenshot folder, put on the
// clipboard, the session ended, the file announced with a result card (or opened in the editor
// when the card fails) and recorded in the history. Returns the saved path. A failure before the
// file is saved leaves the session, the overlay and the hidden windows as they were.
core::Expected<std::string> finish_capture(const CaptureContext& context, const NormalizedRect& selection);

// Both steps at once with the whole monitor and without the overlay. On any failure the session it
// made is ended and the hidden windows are shown again.
core::Expected<std::string> capture_full_screen(const CaptureContext& context);

// Ends the session: the overlay hidden, the frozen image deleted and, with `restore`, the hidden
// windows shown again. Nothing here fails.
void end_capture_session(core::Shell& shell, CaptureState& state, bool restore);

// A copy of the session, or none; fails only on a poisoned lock.
core::Expected<std::optional<CaptureSession>> current_capture_session(CaptureState& state);

// Hides "main", "radial" and "editor" and remembers those that were visible, unless the overlay or
// the recorder is up already: then the list of the capture before is kept. Returns the labels of
// the windows that were visible.
std::vector<std::string> hide_windows_for_capture(core::Shell& shell, CaptureState& state);

// Shows the remembered windows again and focuses the home window among them; nothing while the
// recorder is visible (they stay hidden during a recording).
void restore_windows_after_capture(core::Shell& shell, CaptureState& state);

bool recorder_window_visible(core::Shell& shell);

}  // namespace capture
