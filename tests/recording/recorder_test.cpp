/*
 * Takes recordings from start to finish with shell scripts in place of ffmpeg and a fake shell in
 * place of real windows. The fixture prepares the state a capture leaves behind: a frozen picture,
 * an active session, a hidden home window and a visible capture window. Each test picks a script,
 * calls start, which goes through begin_recording, and then ends the recording with
 * finish_recording or abort_recording. These calls share the fixture's state objects, so the tests
 * read the outcome from there, from the windows and events noted by the fake shell, and from the
 * files on disk.
 */
#include "recording/recorder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <regex>

#include "core/fake_shell.hpp"
#include "support/test_home.hpp"

namespace {

using namespace std::chrono_literals;

// Stand-ins for ffmpeg: each notes its arguments; the last one is the output file.
constexpr const char* kPrologue = "#!/bin/sh\nfor a in \"$@\"; do out=$a; done\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
// Writes its file first and then obeys a line "q" on its input. It also ends if the input closes,
// because read then fails.
constexpr const char* kStopsOnQ =
    "printf frames > \"$out\"\nwhile read -r line; do [ \"$line\" = q ] && exit 0; done\n";
// Does not read its input, so nothing short of a signal ends it.
constexpr const char* kIgnoresQ = "printf frames > \"$out\"\nwhile :; do sleep 0.02; done\n";
constexpr const char* kExitsAtOnce = "exit 1\n";
// Obeys "q" like the first script, but does not create the output file.
constexpr const char* kWritesNothing = "while read -r line; do [ \"$line\" = q ] && exit 0; done\n";

class Recorder : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("DISPLAY", ":7", 1);
    m_frozen = m_home.root() / "frozen.png";
    test::write_text(m_frozen, "png");
    // The source describes a 1280 by 720 picture at the origin with scale 1, which the selected
    // fractions are measured against.
    ASSERT_TRUE(m_capture.session.replace(
        capture::CaptureSession{"recording", capture::CaptureSource{m_frozen.string(), 1280, 720, 0, 0, 1}}));
    // The capture hid the home window; it stays hidden while the recording runs.
    ASSERT_TRUE(m_shell.hide_window("main"));
    // This list is what a finished recording works through to bring windows back, so "main" must
    // be in it for the later checks.
    ASSERT_TRUE(m_capture.hidden_windows.replace({"main"}));
    ASSERT_TRUE(m_shell.show_window("capture"));
  }

  // Replaces the script at the same path and notes it in m_ffmpeg. The prologue writes its
  // arguments to a file named after the script, with ".args" added.
  std::filesystem::path ffmpeg(const char* body) {
    auto path = m_home.root() / "ffmpeg";
    test::write_text(path, std::string(kPrologue) + body);
    ::chmod(path.c_str(), 0755);
    m_ffmpeg = path;
    return path;
  }

  recording::RecordingContext context() {
    // Built anew for each call over the same members, so finish_recording finds what
    // begin_recording stored. The lambda reads m_ffmpeg when it is called, so a later change takes
    // effect at the next start.
    return recording::RecordingContext{m_shell,  m_runtime, m_state,   m_capture,
                                       m_editor, m_history, m_timings, [this] { return m_ffmpeg; }};
  }

  core::Expected<recording::RecordingSession> start(capture::RecordingOptions options = {}) {
    // On the 1280 by 720 source this is x 320, y 360, width 640 and height 180.
    return recording::begin_recording(context(), {0.25, 0.5, 0.5, 0.25}, options);
  }

  std::filesystem::path folder() const { return m_home.home() / "Videos" / "Kelto"; }
  std::vector<std::filesystem::path> videos() const {
    std::vector<std::filesystem::path> found;
    std::error_code ignored;
    // The error code turns a missing folder into an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored)) found.push_back(entry.path());
    return found;
  }
  bool has_call(const std::string& call) const {
    auto calls = m_shell.calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& event : m_shell.events()) names.push_back(event.name);
    return names;
  }

  // The state objects are declared after the runtime and so are destroyed before it. Waiting here
  // keeps a task that is still running from using them once they are gone.
  void TearDown() override { m_runtime.wait_idle(); }

  test::TestHome m_home;
  core::FakeShell m_shell;
  core::TaskRuntime m_runtime{4};
  recording::RecordingState m_state;
  capture::CaptureState m_capture;
  editor::EditorState m_editor;
  history::HistoryState m_history;
  // Short limits keep each wait below a second. stop_deadline must still be long enough for a test
  // to look at the state while a stop is waiting.
  recording::RecordingTimings m_timings{.start_check = 150ms,
                                        .stop_deadline = 600ms,
                                        .stop_poll = 20ms,
                                        .settle_deadline = 400ms,
                                        .settle_poll = 20ms,
                                        .card_lifetime = 10ms};
  // Empty until ffmpeg() is called, which the recorder sees as no ffmpeg being installed.
  std::optional<std::filesystem::path> m_ffmpeg;
  std::filesystem::path m_frozen;
};

TEST_F(Recorder, ARecordingStartsStopsAndIsAnnounced) {
  auto script = ffmpeg(kStopsOnQ);
  auto session = start({.audio = true, .fps = 24});
  ASSERT_TRUE(session) << session.error().message;
  // The folder's path goes into a regular expression, so its special characters are escaped first;
  // "$&" puts each one back behind a backslash.
  EXPECT_TRUE(std::regex_match(
      session->output,
      std::regex(std::regex_replace(folder().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                 R"(/Kelto Recording \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.mp4)")))
      << session->output;
  // The frame rate comes before -i because it belongs to the input. Asking for audio adds no
  // argument.
  EXPECT_EQ(test::slurp(script.string() + ".args"),
            "-y\n-f\nx11grab\n-framerate\n24\n-video_size\n640x180\n-i\n:7+320,360\n-c:v\nlibx264\n-preset\nveryfast\n"
            "-pix_fmt\nyuv420p\n" +
                session->output + "\n");

  // The session ended without bringing the home window back; the recorder shows at the bottom.
  EXPECT_EQ(m_capture.session.copy().value(), std::nullopt);
  // The frozen picture belongs to the session and is deleted along with it.
  EXPECT_FALSE(std::filesystem::exists(m_frozen));
  EXPECT_FALSE(m_shell.is_visible("capture"));
  EXPECT_FALSE(m_shell.is_visible("main"));
  EXPECT_TRUE(m_shell.is_visible("recorder"));
  EXPECT_TRUE(has_call("position recorder 810,956 logical")) << testing::PrintToString(m_shell.calls());
  EXPECT_EQ(event_names(), std::vector<std::string>{"recording://started"});
  auto status = recording::current_recording(m_state);
  // The outer check is for an error, the inner one for a recording; having none is a valid answer.
  ASSERT_TRUE(status && *status);
  EXPECT_EQ((*status)->output, session->output);
  EXPECT_EQ((*status)->started_at, session->started_at);

  auto again = start();
  // The capture session is gone by now as well, so this message also shows that the running
  // recording is checked first.
  EXPECT_EQ(again.error().message, "A recording is already in progress.");

  auto finished = recording::finish_recording(context());
  ASSERT_TRUE(finished) << finished.error().message;
  ASSERT_TRUE(*finished);
  EXPECT_EQ((*finished)->output, session->output);
  EXPECT_EQ(test::slurp(session->output), "frames");
  EXPECT_FALSE(m_shell.is_visible("recorder"));
  EXPECT_TRUE(m_shell.is_visible("main"));
  // The video enters the history when the recording is finished, under the path that the start had
  // already announced.
  ASSERT_EQ(m_history.entries().size(), 1u);
  EXPECT_EQ(m_history.entries()[0].path, session->output);
  auto names = event_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "app://file-result"), names.end());
  auto calls = m_shell.calls();
  // Only the beginning of the card's label is fixed, so the calls are searched by prefix.
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& c) {
    return c.starts_with("create result-");
  })) << testing::PrintToString(calls);
  EXPECT_EQ(recording::current_recording(m_state).value(), std::nullopt);
  // Stopping when nothing runs succeeds with an empty result, so a second stop does no harm.
  EXPECT_EQ(recording::finish_recording(context()).value(), std::nullopt);
}

TEST_F(Recorder, FailedStartsLeaveTheSessionAndNoFile) {
  // A running recording is named before anything else, even without a capture session.
  ASSERT_TRUE(m_state.active.replace(recording::ActiveRecording{}));
  ASSERT_TRUE(m_capture.session.replace(std::nullopt));
  EXPECT_EQ(start().error().message, "A recording is already in progress.");
  ASSERT_TRUE(m_state.active.replace(std::nullopt));

  // Without a session nothing else is looked at: no ffmpeg, no folder.
  EXPECT_EQ(start().error().message, "No capture session is active.");
  EXPECT_FALSE(std::filesystem::exists(folder()));
  ASSERT_TRUE(m_capture.session.replace(
      capture::CaptureSession{"recording", capture::CaptureSource{m_frozen.string(), 1280, 720, 0, 0, 1}}));

  // No script has been installed yet. The folder exists afterwards, so it is made before the lack
  // of ffmpeg ends the start.
  EXPECT_EQ(start().error().message, "Screen recording needs ffmpeg on Windows and Linux.");
  EXPECT_TRUE(std::filesystem::is_directory(folder()));
  EXPECT_TRUE(videos().empty());

  ffmpeg(kExitsAtOnce);
  // The script exits within the 150 ms of start_check, so the start itself fails and can report
  // the exit code.
  EXPECT_EQ(start().error().message,
            "Screen recording could not start (exit code: 1). Check that Kelto runs in an X11 session (not Wayland) "
            "and that ffmpeg can record the screen through its x11grab input.");
  EXPECT_TRUE(videos().empty());

  // A path that is set but leads nowhere passes the lookup and fails only when the program is
  // started.
  m_ffmpeg = m_home.root() / "no-such-ffmpeg";
  EXPECT_EQ(start().error().message, "Could not start ffmpeg: No such file or directory (os error 2)");
  EXPECT_TRUE(videos().empty());

  // Each failure kept the capture as it was, and the slot is free for the next start.
  EXPECT_TRUE(m_capture.session.copy().value().has_value());
  EXPECT_TRUE(std::filesystem::exists(m_frozen));
  EXPECT_TRUE(m_shell.is_visible("capture"));
  EXPECT_FALSE(m_shell.is_visible("recorder"));
  EXPECT_FALSE(m_state.starting.load());
  // Listeners hear of a recording only once it really runs; none of these attempts got that far.
  EXPECT_TRUE(m_shell.events().empty());
}

TEST_F(Recorder, AnFfmpegThatIgnoresTheStopIsKilledAndItsFileKept) {
  ffmpeg(kIgnoresQ);
  auto session = start();
  ASSERT_TRUE(session) << session.error().message;
  auto began = std::chrono::steady_clock::now();
  auto finished = recording::finish_recording(context());
  // The kill must not come before the full 600 ms, since ffmpeg needs time to complete its file
  // after being asked to stop.
  EXPECT_GE(std::chrono::steady_clock::now() - began, m_timings.stop_deadline);
  ASSERT_TRUE(finished) << finished.error().message;
  // The kill does not discard what was written before it, and the video enters the history as
  // after a normal stop.
  EXPECT_EQ(test::slurp(session->output), "frames");
  EXPECT_EQ(m_history.entries().size(), 1u);
}

TEST_F(Recorder, AnEmptyFileIsNoVideoAndTheWindowsComeBackAllTheSame) {
  ffmpeg(kWritesNothing);
  // The start succeeds although no file appears: the program being alive after start_check is
  // enough. The missing output is noticed only at the stop.
  ASSERT_TRUE(start());
  auto finished = recording::finish_recording(context());
  EXPECT_EQ(finished.error().message,
            "No video was saved. Check that Kelto runs in an X11 session (not Wayland) and that ffmpeg can record "
            "the screen through its x11grab input, then try again.");
  // The windows are restored even though the stop returns an error, or the user would be left
  // without the home window.
  EXPECT_FALSE(m_shell.is_visible("recorder"));
  EXPECT_TRUE(m_shell.is_visible("main"));
  EXPECT_TRUE(m_history.entries().empty());
}

TEST_F(Recorder, WhenTheCardFailsTheEditorOpensAndTheVideoIsRecorded) {
  ffmpeg(kStopsOnQ);
  auto session = start();
  ASSERT_TRUE(session);
  // Set after the start, so that the failure meets only what finish_recording creates.
  m_shell.fail_operation("create", "no card");
  auto finished = recording::finish_recording(context());
  ASSERT_TRUE(finished) << finished.error().message;
  EXPECT_TRUE(m_shell.is_visible("editor"));
  EXPECT_EQ(m_history.entries().size(), 1u);
}

TEST_F(Recorder, TheStatusAnswersWhileAStopWaitsForFfmpeg) {
  ffmpeg(kIgnoresQ);
  ASSERT_TRUE(start());
  // This script has to be killed, so the stop lasts at least the 600 ms of stop_deadline, and the
  // checks below run within that time.
  auto stop = std::async(std::launch::async, [this] { return recording::finish_recording(context()); });
  // The stop took the recording out before it began to wait; the slot is free meanwhile.
  while (recording::current_recording(m_state).value()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(stop.wait_for(0ms), std::future_status::timeout);
  // The recording is already taken out, so a second stop finds nothing and returns at once; the
  // line after it confirms that it did not wait for the first.
  EXPECT_EQ(recording::finish_recording(context()).value(), std::nullopt);
  EXPECT_EQ(stop.wait_for(0ms), std::future_status::timeout);
  // get waits for the other thread, which uses the fixture, before the test can end.
  EXPECT_TRUE(stop.get());
}

TEST_F(Recorder, AbortAtExitStopsFfmpegAndAnnouncesNothing) {
  auto script = ffmpeg(kStopsOnQ);
  auto session = start();
  ASSERT_TRUE(session);
  // The start has already sent an event, so the count is compared instead of expecting none.
  auto events = m_shell.events().size();
  // The call receives neither the shell nor the history, which is why the recorder window stays up
  // and no entry is added.
  recording::abort_recording(m_state, m_timings);
  EXPECT_EQ(recording::current_recording(m_state).value(), std::nullopt);
  EXPECT_EQ(m_shell.events().size(), events);
  EXPECT_TRUE(m_shell.is_visible("recorder"));
  EXPECT_TRUE(m_history.entries().empty());
  EXPECT_EQ(test::slurp(session->output), "frames");
}

}  // namespace
