/*
 * Runs ffmpeg as a child process to record part of the screen and carries the recording from its
 * start to the finished video. A start reserves the shared slot, creates the output file, launches
 * ffmpeg and stores the child with its stdin pipe in the slot. A stop takes the recording out of
 * the slot, ends ffmpeg, waits for the file and shows the result. The slot's lock is held only to
 * read or change the slot, never across a wait, so other calls can be answered meanwhile.
 */
#include "recording/recorder.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "capture/capture_session.hpp"
#include "core/output_naming.hpp"
#include "core/page_keys.hpp"
#include "core/time_stamp.hpp"
#include "core/window_labels.hpp"
#include "editor/editor_session.hpp"
#include "process/command.hpp"
#include "recording/recording_area.hpp"
#include "runtime/tool_locator.hpp"
#include "settings/output_folders.hpp"
#include "settings/settings_file.hpp"

namespace recording {

namespace {

namespace windows = core::windows;
using Clock = std::chrono::steady_clock;

constexpr double kRecorderWidth = 300;
constexpr double kRecorderBottomOffset = 124;

constexpr const char* kAlreadyRecording = "A recording is already in progress.";
constexpr const char* kNoVideo =
    "No video was saved. Check that Kelto runs in an X11 session (not Wayland) and that ffmpeg can record the "
    "screen through its x11grab input, then try again.";

void delete_file(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// "exit code: 1"; a code with its highest bit set in hexadecimal, "exit code: 0xc0000005".
std::string exit_status_text(int code) {
  if (code < 0) return fmt::format("exit code: {:#x}", static_cast<unsigned>(code));
  return fmt::format("exit code: {}", code);
}

// Holds the slot as taken for the time of a start; a start that does not store its recording
// gives it back.
class StartClaim {
 public:
  explicit StartClaim(RecordingState& state) : m_state(state) {}
  ~StartClaim() {
    if (!m_held) return;
    auto slot = m_state.active.lock();
    m_state.starting.store(false);
  }
  StartClaim(const StartClaim&) = delete;
  StartClaim& operator=(const StartClaim&) = delete;

  core::Expected<void> claim() {
    auto slot = m_state.active.lock();
    if (slot.poisoned()) return core::fail(core::kPoisonedLock);
    // Both are checked under one lock, so of two simultaneous starts the second sees either the
    // flag or the stored recording.
    if (slot->has_value() || m_state.starting.load()) return core::fail(kAlreadyRecording);
    m_state.starting.store(true);
    m_held = true;
    return {};
  }

  // Filling the slot and clearing the flag share one lock, so no other start finds a gap between
  // them.
  core::Expected<void> store(ActiveRecording recording) {
    auto slot = m_state.active.lock();
    if (slot.poisoned()) return core::fail(core::kPoisonedLock);
    *slot = std::move(recording);
    m_state.starting.store(false);
    m_held = false;
    return {};
  }

 private:
  RecordingState& m_state;
  // Stays false when `claim` is refused, so that the destructor does not clear the flag of the
  // start that holds it.
  bool m_held = false;
};

void show_recorder(core::Shell& shell, const recording::RecordingSession& session) {
  if (!shell.has_window(windows::recorder)) return;
  if (auto primary = shell.primary_monitor(); primary && primary->scale > 0) {
    // A 3840x2160 monitor at the origin with scale 2 is 1920x1080 in logical units, giving x =
    // (1920 - 300) * 0.5 = 810 and y = 1080 - 124 = 956.
    double scale = primary->scale;
    // Centred near the bottom of the primary monitor, which on X11 need not start at the origin.
    core::Point position{primary->x / scale + (primary->width / scale - kRecorderWidth) * 0.5,
                         primary->y / scale + primary->height / scale - kRecorderBottomOffset};
    (void)shell.set_position(windows::recorder, position, core::Units::logical);
  }
  (void)shell.show_window(windows::recorder);
  (void)core::emit(shell, "recording://started", core::to_json(session));
}

std::optional<std::filesystem::path> located_ffmpeg(const RecordingContext& context) {
  // A supplied function has the last word: when it finds nothing, the tool lookup is not tried.
  if (context.locate_ffmpeg) return context.locate_ffmpeg();
  return runtime::find_tool("ffmpeg");
}

}  // namespace

core::Expected<recording::RecordingSession> begin_recording(const RecordingContext& context,
                                                            const capture::NormalizedRect& rect,
                                                            const capture::RecordingOptions& options) {
  // Declared first, so destroyed last: after an early return the slot is given back only once the
  // other locals, the child among them, are gone.
  StartClaim claim(context.state);
  if (auto claimed = claim.claim(); !claimed) return std::unexpected(claimed.error());

  auto session = capture::current_capture_session(context.capture);
  if (!session) return std::unexpected(session.error());
  if (!*session) return core::fail("No capture session is active.");
  const capture::CaptureSource& source = (*session)->source;
  const MonitorArea monitor{source.monitor_x, source.monitor_y, source.width, source.height};

  auto folder = settings::resolve_output_dir("recording", settings::load_settings().recording_dir);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ignored;
  // Every path handed to ffmpeg is absolute, so that none can be read as an option.
  std::filesystem::path absolute_folder = std::filesystem::absolute(*folder, ignored);
  if (absolute_folder.empty()) absolute_folder = *folder;
  std::string name =
      recording_file_name(core::format_local_time(std::chrono::system_clock::now(), "%Y-%m-%d %H.%M.%S"));

  auto ffmpeg = located_ffmpeg(context);
  if (!ffmpeg) return core::fail("Screen recording needs ffmpeg on Windows and Linux.");
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return core::fail("Screen recording needs an X11 display, and DISPLAY is not set.");

  // The name is claimed by creating the file; ffmpeg then writes over that empty file.
  auto claimed_file = core::create_output_file(absolute_folder / name, absolute_folder, "", "mp4");
  if (!claimed_file) return std::unexpected(claimed_file.error());
  claimed_file->file.reset();
  const std::filesystem::path output = claimed_file->path;

  RecordingArea area = recording_area(rect, monitor);
  auto started = process::hidden_command(*ffmpeg)
                     .args(ffmpeg_arguments(area, options, display, output))
                     .set_stdin(process::Stdio::pipe)
                     .spawn();
  if (!started) {
    delete_file(output);
    return core::fail("Could not start ffmpeg: " + started.error().message);
  }
  auto child = std::make_unique<process::Child>(std::move(*started));
  // The write end must stay open beyond this function, since a stop sends `q` through it; it moves
  // into the slot below.
  core::UniqueFd stdin_pipe = child->take_stdin();

  // ffmpeg can start and still exit soon afterwards, for example when it cannot open the display,
  // so the start is judged only after this pause.
  std::this_thread::sleep_for(context.timings.start_check);
  auto ended = child->try_wait();
  // The outer result says whether the question could be asked, the inner one holds the exit code
  // if ffmpeg has ended. Either case fails the start.
  if (!ended || *ended) {
    child.reset();
    delete_file(output);
    if (!ended) return std::unexpected(ended.error());
    return core::fail(
        fmt::format("Screen recording could not start ({}). Check that Kelto runs in an X11 session (not "
                    "Wayland) and that ffmpeg can record the screen through its x11grab input.",
                    exit_status_text(**ended)));
  }

  recording::RecordingSession recording{output.string(), core::unix_millis()};
  if (auto stored = claim.store(ActiveRecording{recording, output, std::move(child), std::move(stdin_pipe)}); !stored) {
    delete_file(output);
    return std::unexpected(stored.error());
  }
  // Comes after the last step that can fail. `finish_recording` brings the hidden windows back.
  capture::end_capture_session(context.shell, context.capture, false);
  show_recorder(context.shell, recording);
  return recording;
}

core::Expected<void> stop_recorder_process(ActiveRecording& recording, const RecordingTimings& timings) {
  if (!recording.process) return {};
  // A failed write is ignored, as the loop below ends ffmpeg at the deadline anyway.
  if (recording.stdin_pipe) (void)core::write_all(recording.stdin_pipe.get(), "q\n");
  const auto deadline = Clock::now() + timings.stop_deadline;
  while (true) {
    auto ended = recording.process->try_wait();
    if (!ended) return std::unexpected(ended.error());
    if (*ended) return {};
    if (Clock::now() >= deadline) {
      recording.process->kill();
      (void)recording.process->wait();
      return {};
    }
    std::this_thread::sleep_for(timings.stop_poll);
  }
}

bool wait_for_settled_file(const std::filesystem::path& path, const RecordingTimings& timings) {
  const auto deadline = Clock::now() + timings.settle_deadline;
  // Zero never counts as settled, so the first measurement cannot match this start value. Sizes of
  // 0, 4096 and 4096 succeed at the third measurement, after two pauses of `settle_poll`.
  std::uintmax_t last = 0;
  while (true) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    // At the deadline a file that is not empty is accepted even if its size was still changing; an
    // unreadable or empty one fails.
    if (Clock::now() >= deadline) return !error && size != 0;
    if (!error) {
      if (size != 0 && size == last) return true;
      last = size;
    }
    std::this_thread::sleep_for(timings.settle_poll);
  }
}

core::Expected<std::optional<recording::RecordingSession>> finish_recording(const RecordingContext& context) {
  // Emptying the slot decides who stops the recording: a second call finds none and returns
  // without an error.
  auto taken = context.state.active.take();
  if (!taken) return std::unexpected(taken.error());
  if (!*taken) return std::optional<recording::RecordingSession>();
  ActiveRecording& recording = **taken;

  auto stopped = stop_recorder_process(recording, context.timings);
  bool settled = stopped && wait_for_settled_file(recording.output, context.timings);

  core::Shell& shell = context.shell;
  // The windows are put back before any error is returned, so a failed stop does not leave them
  // hidden.
  if (shell.has_window(windows::recorder)) (void)shell.hide_window(windows::recorder);
  capture::restore_windows_after_capture(shell, context.capture);
  if (!stopped) return std::unexpected(stopped.error());
  if (!settled) return core::fail(kNoVideo);

  const std::string& output = recording.session.output;
  // The editor is the fallback when no card is shown. If it fails too, its error is returned and
  // no history entry is made.
  if (!capture::show_result_card(shell, context.runtime, output, context.timings.card_lifetime)) {
    auto opened = editor::open_editor(shell, context.editor, output);
    if (!opened) return std::unexpected(opened.error());
  }
  history::record_file_result(context.history, shell, core::FileActionOutcome{{output}, core::keys::saved});
  return std::optional<recording::RecordingSession>(recording.session);
}

core::Expected<std::optional<recording::RecordingSession>> current_recording(RecordingState& state) {
  auto slot = state.active.lock();
  if (slot.poisoned()) return core::fail(core::kPoisonedLock);
  // Also the answer while a start is under way, since the slot is filled only at its end.
  if (!slot->has_value()) return std::optional<recording::RecordingSession>();
  return std::optional<recording::RecordingSession>((*slot)->session);
}

void abort_recording(RecordingState& state, const RecordingTimings& timings) {
  std::optional<ActiveRecording> taken;
  {
    auto slot = state.active.lock();
    if (slot.poisoned()) return;
    // Moving alone would leave the optional engaged with an emptied recording, so it is exchanged
    // for none.
    taken = std::exchange(*slot, std::nullopt);
  }
  if (taken) (void)stop_recorder_process(*taken, timings);
}

}  // namespace recording
