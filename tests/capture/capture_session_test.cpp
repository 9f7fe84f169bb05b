/*
 * Drives a whole capture against a fake shell and a fake screen: begin_capture hides the visible
 * windows, freezes the monitor to a PNG and lays the overlay over it, then finish_capture crops
 * that image or end_capture_session drops it. These calls share one CaptureState, which holds the
 * session and the list of hidden windows to bring back. Failures are forced at different points to
 * show what is undone and what is kept. Full-screen capture takes the same road to a saved file
 * without showing the overlay.
 */
#include "capture/capture_session.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "capture/frozen_image.hpp"
#include "capture/monitor_choice.hpp"
#include "core/fake_shell.hpp"
#include "core/image_library.hpp"
#include "core/time_stamp.hpp"
#include "support/fake_screen_grab.hpp"
#include "support/test_home.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// All six windows exist from the start and the home window alone is visible, so a test can tell a
// hidden window from a missing one.
std::vector<std::pair<std::string, bool>> start_windows() {
  return {{"main", true},      {"radial", false}, {"capture", false},
          {"recorder", false}, {"pin", false},    {"editor", false}};
}

class CaptureSessionTest : public testing::Test {
 protected:
  // The default screen is one monitor of 640x360 at scale 1, where logical and physical pixels are
  // the same; the expected crops and pixels rest on it.
  explicit CaptureSessionTest(std::vector<core::Monitor> monitors = {{"one", 0, 0, 640, 360, 1.0}})
      : m_shell(start_windows(), std::move(monitors)) {}

  // Made anew for each call, yet over the same members, so finish_capture finds the session that
  // an earlier begin_capture stored.
  capture::CaptureContext context() {
    return capture::CaptureContext{m_shell, m_runtime, m_state, m_editor, m_history, m_grab, {20ms}};
  }

  fs::path captures() const { return m_home.home() / ".local" / "share" / "app.vam.kelto" / "captures"; }
  fs::path screenshots() const { return m_home.home() / "Pictures" / "Kelto"; }

  // With the error code a missing folder gives an empty list and does not throw, so an empty
  // result also covers a folder that was not made. Sorting gives a fixed order.
  static std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The calls logged after the first start ones. Take start from calls().size() before the step
  // under test, so the calls of the preparation stay out.
  std::vector<std::string> calls_since(std::size_t start) const {
    auto calls = m_shell.calls();
    return std::vector<std::string>(calls.begin() + static_cast<long>(start), calls.end());
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& event : m_shell.events()) names.push_back(event.name);
    return names;
  }

  // Takes the copy's value without a check, so it is not meant for a test that has poisoned the
  // lock.
  std::optional<capture::CaptureSession> session() { return m_state.session.copy().value(); }
  std::vector<std::string> hidden() { return m_state.hidden_windows.copy().value(); }

  test::TestHome m_home;
  core::FakeShell m_shell;
  core::TaskRuntime m_runtime{4};
  capture::CaptureState m_state;
  editor::EditorState m_editor;
  history::HistoryState m_history;
  test::FakeScreenGrab m_grab;
};

// The image at `path`: width, height and the RGBA pixel at (x, y).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<double> pixel;
};

// The image library has to be started before the first VImage is made. getpoint gives one number
// per band, so an RGBA image yields four.
Picture picture(const fs::path& path, int x = 0, int y = 0) {
  core::ensure_image_library();
  vips::VImage image = vips::VImage::new_from_file(path.c_str());
  return Picture{image.width(), image.height(), image.getpoint(x, y)};
}

TEST_F(CaptureSessionTest, BeginFreezesTheMonitorAndLaysTheOverlayOverIt) {
  m_shell.set_cursor({100, 100});
  auto started = capture::begin_capture(context(), "screenshot");
  ASSERT_TRUE(started) << started.error().message;

  EXPECT_EQ(started->mode, "screenshot");
  EXPECT_EQ(started->source.width, 640u);
  EXPECT_EQ(started->source.height, 360u);
  fs::path frozen = started->source.path;
  EXPECT_EQ(frozen.parent_path(), captures());
  EXPECT_TRUE(frozen.filename().string().starts_with("screen-"));
  // The fake screen paints its position into the pixels: red is x modulo 256, green follows y,
  // blue is 7 and alpha 255. At (300, 200) red is 300 - 256 = 44, so a shifted image would be
  // noticed.
  Picture grabbed = picture(frozen, 300, 200);
  EXPECT_EQ(grabbed.pixel, (std::vector<double>{300 % 256, 200, 7, 255}));

  EXPECT_FALSE(m_shell.is_visible("main"));
  EXPECT_TRUE(m_shell.is_visible("capture"));
  EXPECT_EQ(hidden(), std::vector<std::string>{"main"});
  auto stored = session();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->source.path, started->source.path);

  auto events = m_shell.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "capture://ready");
  // The event carries the same session that begin_capture returns, as compact JSON.
  EXPECT_EQ(events[0].payload, core::to_compact(core::to_json(*started)));
}

// A grab that notes what the shell had been asked by the time the screen was read.
class NotingGrab : public test::FakeScreenGrab {
 public:
  explicit NotingGrab(core::FakeShell& shell) : m_shell(shell) {}
  core::Expected<platform::ScreenPixels> grab(const platform::ScreenArea& area) override {
    // Copies the log before the pixels are read; the waits found in it therefore came before the
    // grab.
    calls_before = m_shell.calls();
    return test::FakeScreenGrab::grab(area);
  }
  std::vector<std::string> calls_before;

 private:
  core::FakeShell& m_shell;
};

struct OffScreenCase {
  const char* name;
  std::vector<std::string> shown;  // besides the home window, which starts visible
  // Hides the home window before the capture starts, for the cases where it must not be waited
  // for.
  bool hide_home;
  std::vector<std::string> waits;  // the waits before the grab
};

// CaptureSessionTest already is a testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WaitsForTheHiddenWindows : public CaptureSessionTest, public testing::WithParamInterface<OffScreenCase> {};

TEST_P(WaitsForTheHiddenWindows, OnlyThoseThatWereOnTheScreen) {
  const OffScreenCase& c = GetParam();
  for (const std::string& label : c.shown) {
    ASSERT_TRUE(m_shell.show_window(label));
  }
  if (c.hide_home) {
    ASSERT_TRUE(m_shell.hide_window("main"));
  }
  NotingGrab grab(m_shell);
  // Built by hand because context() would pass the plain fake screen and not the one that takes
  // notes.
  capture::CaptureContext noting{m_shell, m_runtime, m_state, m_editor, m_history, grab, {20ms}};
  ASSERT_TRUE(capture::begin_capture(noting, "screenshot"));
  std::vector<std::string> waits;
  // Waiting is one call naming every window that was visible, such as "wait-off-screen main
  // editor". When none was showing there is no such call at all.
  for (const std::string& call : grab.calls_before) {
    if (call.starts_with("wait-off-screen")) waits.push_back(call);
  }
  EXPECT_EQ(waits, c.waits);
  capture::end_capture_session(m_shell, m_state, true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitsForTheHiddenWindows,
    testing::Values(OffScreenCase{"TheHomeWindow", {}, false, {"wait-off-screen main"}},
                    OffScreenCase{"HomeAndEditor", {"editor"}, false, {"wait-off-screen main editor"}},
                    OffScreenCase{"TheRingAlone", {"radial"}, true, {"wait-off-screen radial"}},
                    OffScreenCase{"NoneWasShowing", {}, true, {}}),
    [](const testing::TestParamInfo<OffScreenCase>& info) { return std::string(info.param.name); });

// begin_capture does not check the mode against a list: an unknown text is stored as it came.
TEST_F(CaptureSessionTest, TheModeIsStoredAsGiven) {
  auto started = capture::begin_capture(context(), "something else");
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(session()->mode, "something else");
}

class TwoMonitors : public CaptureSessionTest {
 protected:
  // The right monitor starts at x 640 and 40 pixels above the left one, at scale 2, so mixing up
  // origin, sign or scale changes the numbers.
  TwoMonitors() : CaptureSessionTest({{"left", 0, 0, 640, 360, 1.0}, {"right", 640, -40, 800, 600, 2.0}}) {}
};

TEST_F(TwoMonitors, TheOverlayCoversTheMonitorUnderThePointerInLogicalPixels) {
  m_shell.set_cursor({700, 0});
  std::size_t start = m_shell.calls().size();
  auto started = capture::begin_capture(context(), "screenshot");
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(m_grab.areas.back().x, 640);
  EXPECT_EQ(m_grab.areas.back().y, -40);
  EXPECT_EQ(started->source.monitor_x, 640);
  EXPECT_EQ(started->source.monitor_y, -40);
  EXPECT_EQ(started->source.scale_factor, 2.0);
  EXPECT_EQ(started->source.width, 800u);

  // The frozen screen at its physical size covers the overlay's page before the overlay shows.
  auto calls = calls_since(start);
  auto overlay = std::find(calls.begin(), calls.end(), "cover capture 800x600");
  ASSERT_NE(overlay, calls.end());
  // The position and size are divided by the scale of 2: 640,-40 becomes 320,-20 and 800x600
  // becomes 400x300. The cover keeps the physical size. Comparing from the cover to the end of the
  // log also shows that position and size are set before the overlay is shown and focused.
  EXPECT_EQ(std::vector<std::string>(overlay, calls.end()),
            (std::vector<std::string>{"cover capture 800x600", "position capture 320,-20 logical",
                                      "size capture 400x300 logical", "show capture", "focus capture",
                                      "focus-page capture"}));
}

TEST_F(TwoMonitors, ThePointerPicksTheMonitor) {
  struct Case {
    core::Point pointer;
    const char* monitor;
  };
  // Left spans 0 to 640 by 0 to 360, right 640 to 1440 by -40 to 560. So (640, 100) lies on both
  // and goes to left, (1440, 560) is the far corner of right, and (700, -41) is one pixel above
  // it.
  for (const Case& c : {Case{{10, 10}, "left"}, Case{{1000, 500}, "right"},
                        // A shared border belongs to the monitor listed first; edges count.
                        Case{{640, 100}, "left"}, Case{{1440, 560}, "right"},
                        // Outside every monitor: the primary one.
                        Case{{5000, 5000}, "left"}, Case{{700, -41}, "left"}}) {
    m_shell.set_cursor(c.pointer);
    auto monitor = capture::monitor_under_cursor(m_shell);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->name, c.monitor) << c.pointer.x << "," << c.pointer.y;
  }
}

// The monitor is looked up before the screen is read, so no grab is made, and the home window is
// visible again after the failure.
TEST_F(CaptureSessionTest, WithoutAnyMonitorTheCaptureFailsAndTheWindowsComeBack) {
  core::FakeShell bare(start_windows(), {});
  capture::CaptureContext c{bare, m_runtime, m_state, m_editor, m_history, m_grab, {20ms}};
  auto started = capture::begin_capture(c, "screenshot");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "errNoMonitor");
  EXPECT_TRUE(bare.is_visible("main"));
  EXPECT_TRUE(m_grab.areas.empty());
}

// An unreadable pointer does not fall back to the primary monitor, unlike a pointer that lies
// outside every monitor.
TEST_F(CaptureSessionTest, APointerThatCannotBeReadIsTheError) {
  m_shell.fail_operation("cursor", "no pointer");
  auto started = capture::begin_capture(context(), "screenshot");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "no pointer");
  EXPECT_TRUE(m_shell.is_visible("main"));
}

// The three failures come at different depths: while reading the screen, while placing the
// overlay, and after it has been shown. Whatever had been done by then has to be undone, and the
// error text passes through unchanged.
TEST_F(CaptureSessionTest, AFailedStartLeavesNoSessionNoImageAndNoHiddenWindow) {
  struct Case {
    const char* name;
    std::function<void(core::FakeShell&, test::FakeScreenGrab&)> arrange;
    const char* error;
  };
  for (const Case& c : {
           Case{"grab", [](auto&, auto&grab) { grab.error = "errWinSurfaceCopy"; }, "errWinSurfaceCopy"},
           Case{"overlay", [](auto&shell, auto&) { shell.fail_operation("position", "no room"); }, "no room"},
           Case{"focus", [](auto&shell, auto&) { shell.fail_operation("focus", "not now"); }, "not now"},
       }) {
    // Each case gets its own home, shell, screen and state, so a file or a hidden window left by
    // one cannot be mistaken for the next one's.
    test::TestHome home;
    core::FakeShell shell(start_windows(), {{"one", 0, 0, 64, 36, 1.0}});
    test::FakeScreenGrab grab;
    capture::CaptureState state;
    c.arrange(shell, grab);
    capture::CaptureContext context{shell, m_runtime, state, m_editor, m_history, grab, {20ms}};
    auto started = capture::begin_capture(context, "screenshot");
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error().message, c.error) << c.name;
    EXPECT_EQ(state.session.copy().value(), std::nullopt) << c.name;
    EXPECT_TRUE(files_in(home.home() / ".local/share/app.vam.kelto/captures").empty()) << c.name;
    EXPECT_TRUE(shell.is_visible("main")) << c.name;
    EXPECT_FALSE(shell.is_visible("capture")) << c.name;
    EXPECT_TRUE(state.hidden_windows.copy().value().empty()) << c.name;
  }
}

TEST_F(CaptureSessionTest, AFrozenImageThatCannotBeWrittenUndoesTheOverlayLaidMeanwhile) {
  // The picture comes back one row short, which the PNG writer refuses after the overlay is up.
  m_grab.broken = true;
  auto started = capture::begin_capture(context(), "screenshot");
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().message.starts_with("Could not save the screenshot: ")) << started.error().message;
  EXPECT_EQ(session(), std::nullopt);
  EXPECT_TRUE(files_in(captures()).empty());
  EXPECT_FALSE(m_shell.is_visible("capture"));
  EXPECT_TRUE(m_shell.is_visible("main"));
  // No ready event may go out for a capture whose image failed, even though the overlay was
  // already laid.
  EXPECT_TRUE(event_names().empty());
}

// This shell has a home window and a monitor but no window called capture. The start must still
// clean up: no session, no image, and the home window back.
TEST_F(CaptureSessionTest, WithoutTheCaptureWindowTheStartFails) {
  core::FakeShell shell({{"main", true}}, {{"one", 0, 0, 64, 36, 1.0}});
  capture::CaptureContext c{shell, m_runtime, m_state, m_editor, m_history, m_grab, {20ms}};
  auto started = capture::begin_capture(c, "screenshot");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "Capture window is unavailable.");
  EXPECT_EQ(session(), std::nullopt);
  EXPECT_TRUE(files_in(captures()).empty());
  EXPECT_TRUE(shell.is_visible("main"));
}

TEST_F(CaptureSessionTest, APoisonedSessionLockIsTheErrorAndLeavesNoImage) {
  try {
    // The exception leaves the block while the lock is held, and that marks it as poisoned. The
    // catch swallows the exception so the test can go on with the poisoned lock.
    auto slot = m_state.session.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  auto started = capture::begin_capture(context(), "screenshot");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "poisoned lock: another task failed inside");
  EXPECT_TRUE(files_in(captures()).empty());
  EXPECT_TRUE(m_shell.is_visible("main"));
  // Reading the session reports the same error, so a poisoned lock is not taken for having no
  // session.
  EXPECT_EQ(capture::current_capture_session(m_state).error().message, "poisoned lock: another task failed inside");
}

TEST_F(CaptureSessionTest, FinishSavesTheCropThenEndsAnnouncesAndRecords) {
  m_shell.set_cursor({10, 10});
  auto started = capture::begin_capture(context(), "screenshot");
  ASSERT_TRUE(started) << started.error().message;
  std::size_t start = m_shell.calls().size();

  // On 640x360 this selection starts at 320,180 and measures 160x90. Pixel (1, 2) of the crop is
  // therefore (321, 182) on the screen, with red 321 - 256 = 65.
  auto saved = capture::finish_capture(context(), {0.5, 0.5, 0.25, 0.25});
  ASSERT_TRUE(saved) << saved.error().message;
  fs::path path = *saved;
  EXPECT_EQ(path.parent_path(), screenshots());
  EXPECT_TRUE(path.filename().string().starts_with("Kelto-"));
  // The length matches a name with date and time and no number behind it; a name already taken
  // would add " 2" and make it two characters longer.
  EXPECT_EQ(path.filename().string().size(), std::string("Kelto-20250314-093005.png").size());
  Picture crop = picture(path, 1, 2);
  EXPECT_EQ(crop.width, 160);
  EXPECT_EQ(crop.height, 90);
  EXPECT_EQ(crop.pixel, (std::vector<double>{321 % 256, 182, 7, 255}));

  EXPECT_EQ(m_shell.clipboard(), path.string());
  EXPECT_EQ(session(), std::nullopt);
  // The frozen image goes once the crop is saved; what remains is the screenshot in the pictures
  // folder.
  EXPECT_FALSE(fs::exists(started->source.path));
  EXPECT_FALSE(m_shell.is_visible("capture"));
  EXPECT_TRUE(m_shell.is_visible("main"));
  auto calls = calls_since(start);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "focus main"), calls.end());
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](auto& call) { return call.starts_with("create result-"); }));
  // The ready event belongs to the start. After saving, the history change is announced before the
  // result.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"capture://ready", "history://changed", "app://file-result"}));
  EXPECT_EQ(m_shell.events().back().payload,
            core::to_compact(core::Json{{"outputs", {path.string()}}, {"message", "outcomeSaved"}}));
  ASSERT_EQ(m_history.entries().size(), 1u);
  EXPECT_EQ(m_history.entries()[0].path, path.string());
  EXPECT_EQ(m_history.entries()[0].kind, "image");
  // The runtime is declared before the state, editor, history and screen, so it is destroyed after
  // them. Waiting here keeps a task still running from outliving those members.
  m_runtime.wait_idle();
}

// A refused crop changes nothing: the session, its image and the overlay stay, and the home window
// stays hidden, so the user can select again.
TEST_F(CaptureSessionTest, AFailedCropKeepsTheSessionForAnotherTry) {
  auto started = capture::begin_capture(context(), "screenshot");
  ASSERT_TRUE(started) << started.error().message;
  // 1/640 of the width is one pixel, which is too narrow although the height is ample.
  auto refused = capture::finish_capture(context(), {0.5, 0.5, 1.0 / 640, 0.5});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "errNoSelection");
  EXPECT_TRUE(session());
  EXPECT_TRUE(fs::exists(started->source.path));
  EXPECT_TRUE(m_shell.is_visible("capture"));
  EXPECT_FALSE(m_shell.is_visible("main"));

  // Two by two pixels is accepted, on the same session that the refused crop left behind.
  auto saved = capture::finish_capture(context(), {0.5, 0.5, 2.0 / 640, 2.0 / 360});
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(picture(*saved).width, 2);
  m_runtime.wait_idle();
}

// No session and an unreadable image are different errors. In the second case the session stays,
// just as after a refused crop.
TEST_F(CaptureSessionTest, FinishWithoutASessionOrWithADamagedImage) {
  auto none = capture::finish_capture(context(), {0, 0, 1, 1});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "No capture session is active.");

  fs::create_directories(captures());
  test::write_text(captures() / "screen-broken.png", "not a picture");
  ASSERT_TRUE(m_state.session.replace(
      capture::CaptureSession{"screenshot", {.path = (captures() / "screen-broken.png").string()}}));
  auto damaged = capture::finish_capture(context(), {0, 0, 1, 1});
  ASSERT_FALSE(damaged);
  EXPECT_TRUE(damaged.error().message.starts_with("Could not read the screenshot: ")) << damaged.error().message;
  EXPECT_TRUE(session());
}

// The session and overlay survive a failed write, as after a refused crop, while the half-written
// file must be gone.
TEST_F(CaptureSessionTest, AScreenshotThatCannotBeWrittenLeavesNoFileBehind) {
  auto started = capture::begin_capture(context(), "screenshot");
  ASSERT_TRUE(started) << started.error().message;
  fs::create_directories(screenshots());
  // A file-size limit makes the encode fail part way, as a full disk would.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. Ignored, the
  // write fails with an error that the encoder can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // Lowers the soft limit alone. The hard limit keeps its value, so the old soft limit can be set
  // again without special rights.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto saved = capture::finish_capture(context(), {0, 0, 1, 1});
  // The limit holds for the whole process, so it is lifted before the first assertion, which could
  // leave the test early. The signal handler comes back after that, when large writes are allowed
  // again.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved);
  // The text after << is evaluated when the check fails, that is when a file exists, so front() is
  // not called on an empty list.
  EXPECT_TRUE(files_in(screenshots()).empty()) << files_in(screenshots()).front();
  EXPECT_TRUE(session());
  EXPECT_TRUE(m_shell.is_visible("capture"));
}

TEST_F(CaptureSessionTest, ScreenshotsOfOneSecondAreNumbered) {
  // The names of this second and the next two are taken already, so whichever second the capture
  // falls in, its name is the stem and " 2".
  fs::create_directories(screenshots());
  auto now = std::chrono::system_clock::now();
  std::vector<std::string> stems;
  // Covers the current second and the two after it, which leaves the capture that long to pick its
  // name.
  for (int i = 0; i < 3; ++i) {
    stems.push_back("Kelto-" + core::format_local_time(now + std::chrono::seconds(i), "%Y%m%d-%H%M%S"));
    test::write_text(screenshots() / (stems.back() + ".png"), "taken");
  }
  auto saved = capture::capture_full_screen(context());
  ASSERT_TRUE(saved) << saved.error().message;
  std::string name = fs::path(*saved).filename().string();
  EXPECT_TRUE(name == stems[0] + " 2.png" || name == stems[1] + " 2.png" || name == stems[2] + " 2.png") << name;
  // The files that held the names keep their content: a new screenshot is not written over an old
  // one.
  for (const auto& stem : stems) EXPECT_EQ(test::slurp(screenshots() / (stem + ".png")), "taken");
  m_runtime.wait_idle();
}

// The far corner (639, 359) shows that the image is not cut: red is 639 modulo 256 = 127 and green
// 359 modulo 256 = 103. No ready event is sent, since no overlay waits for a selection.
TEST_F(CaptureSessionTest, FullScreenSavesTheWholeMonitorWithoutTheOverlay) {
  auto saved = capture::capture_full_screen(context());
  ASSERT_TRUE(saved) << saved.error().message;
  Picture whole = picture(*saved, 639, 359);
  EXPECT_EQ(whole.width, 640);
  EXPECT_EQ(whole.height, 360);
  EXPECT_EQ(whole.pixel, (std::vector<double>{639 % 256, 359 % 256, 7, 255}));
  auto calls = m_shell.calls();
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "show capture"), calls.end());
  EXPECT_EQ(event_names(), (std::vector<std::string>{"history://changed", "app://file-result"}));
  EXPECT_EQ(session(), std::nullopt);
  EXPECT_TRUE(files_in(captures()).empty());
  EXPECT_TRUE(m_shell.is_visible("main"));
  m_runtime.wait_idle();
}

// Unlike a refused crop, this failure ends the session, because no overlay is up from which to try
// again. The frozen image goes and the hidden list is emptied.
TEST_F(CaptureSessionTest, AFailedFullScreenCaptureEndsItsSessionAndShowsTheWindows) {
  // The screenshot folder cannot be made where a file stands.
  test::write_text(m_home.home() / "Pictures", "a file");
  auto saved = capture::capture_full_screen(context());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "Could not create " + screenshots().string() +
                                       ". Choose another output folder in Settings. Not a directory (os error 20)");
  EXPECT_EQ(session(), std::nullopt);
  EXPECT_TRUE(files_in(captures()).empty());
  EXPECT_TRUE(m_shell.is_visible("main"));
  EXPECT_TRUE(hidden().empty());
}

// The result card is a window made on demand, so failing create stops it, while the editor window
// exists from the start and can still be shown. The capture counts as a success because the file
// was saved.
TEST_F(CaptureSessionTest, WhenTheCardCannotOpenTheEditorShowsTheScreenshot) {
  m_shell.fail_operation("create", "no card today");
  auto saved = capture::capture_full_screen(context());
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_TRUE(m_shell.is_visible("editor"));
  EXPECT_EQ(m_shell.window_title("editor").value(), fs::path(*saved).filename().string() + " - Kelto");
  EXPECT_EQ(m_editor.session.copy().value()->path, *saved);
}

// Ending may be called more than once: the first call empties the session and the list of hidden
// windows, so the second has no image to delete and no window to show.
TEST_F(CaptureSessionTest, CancelDeletesTheFrozenImageAndShowsTheWindows) {
  auto started = capture::begin_capture(context(), "screenshot");
  ASSERT_TRUE(started) << started.error().message;
  capture::end_capture_session(m_shell, m_state, true);
  EXPECT_FALSE(fs::exists(started->source.path));
  EXPECT_EQ(session(), std::nullopt);
  EXPECT_FALSE(m_shell.is_visible("capture"));
  EXPECT_TRUE(m_shell.is_visible("main"));

  // Once more without a session: the overlay hidden, nothing else to do.
  std::size_t start = m_shell.calls().size();
  capture::end_capture_session(m_shell, m_state, true);
  EXPECT_EQ(calls_since(start), std::vector<std::string>{"hide capture"});
}

TEST_F(CaptureSessionTest, AReplacedSessionDeletesItsImage) {
  auto first = capture::begin_capture(context(), "screenshot");
  ASSERT_TRUE(first) << first.error().message;
  // The checks below need two different image paths, one gone and one present; the pause sets the
  // two starts at least 5 ms apart.
  std::this_thread::sleep_for(5ms);
  auto second = capture::begin_capture(context(), "recording");
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_FALSE(fs::exists(first->source.path));
  EXPECT_TRUE(fs::exists(second->source.path));
  EXPECT_EQ(session()->mode, "recording");
  // The second capture began with the overlay up: the first one's list is kept.
  EXPECT_EQ(hidden(), std::vector<std::string>{"main"});
  capture::end_capture_session(m_shell, m_state, true);
  EXPECT_TRUE(m_shell.is_visible("main"));
  EXPECT_TRUE(files_in(captures()).empty());
}

TEST_F(CaptureSessionTest, WhileTheRecorderIsUpTheWindowsStayHidden) {
  ASSERT_TRUE(m_shell.show_window("recorder"));
  // Preset as if an earlier capture had hidden the editor for the recorder. The home window is
  // visible but not on the list, which tells a kept list from a rebuilt one.
  ASSERT_TRUE(m_state.hidden_windows.replace({"editor"}));
  ASSERT_TRUE(m_shell.show_window("editor"));
  auto started = capture::begin_capture(context(), "screenshot");
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_FALSE(m_shell.is_visible("main"));
  EXPECT_FALSE(m_shell.is_visible("editor"));
  EXPECT_EQ(hidden(), std::vector<std::string>{"editor"});

  std::size_t start = m_shell.calls().size();
  capture::end_capture_session(m_shell, m_state, true);
  auto calls = calls_since(start);
  // Ending the capture shows no window while the recorder is visible, and the list is kept for
  // later.
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](auto& call) { return call.starts_with("show"); }));
  EXPECT_EQ(hidden(), std::vector<std::string>{"editor"});

  (void)m_shell.hide_window("recorder");
  // With the recorder gone the list is used: the editor comes back. The home window was not on it
  // and stays hidden.
  capture::restore_windows_after_capture(m_shell, m_state);
  EXPECT_TRUE(m_shell.is_visible("editor"));
  EXPECT_FALSE(m_shell.is_visible("main"));
}

// Windows are hidden and shown again in the same order, and the focus comes last, so a window
// shown later does not take it from the home window.
TEST_F(CaptureSessionTest, OnlyTheHomeWindowGetsTheFocusBack) {
  ASSERT_TRUE(m_shell.show_window("radial"));
  ASSERT_TRUE(m_shell.show_window("editor"));
  std::size_t start = m_shell.calls().size();
  capture::hide_windows_for_capture(m_shell, m_state);
  EXPECT_EQ(hidden(), (std::vector<std::string>{"main", "radial", "editor"}));
  capture::restore_windows_after_capture(m_shell, m_state);
  EXPECT_EQ(calls_since(start),
            (std::vector<std::string>{"hide main", "hide radial", "hide editor", "show main", "show radial",
                                      "show editor", "focus main", "focus-page main"}));
  EXPECT_TRUE(hidden().empty());
}

// The list names the windows that were visible, not the ones that were hidden successfully, so a
// window whose hide reported an error is still shown again afterwards.
TEST_F(CaptureSessionTest, AFailedHideStillCountsTheVisibleWindow) {
  m_shell.fail_operation("hide", "stuck");
  capture::hide_windows_for_capture(m_shell, m_state);
  EXPECT_EQ(hidden(), std::vector<std::string>{"main"});
}

TEST_F(CaptureSessionTest, FreezingChecksTheMonitorAndRemovesAnImageItCouldNotFinish) {
  auto empty = capture::grab_monitor_png(m_grab, core::Monitor{"zero", 0, 0, 0, 1080, 1.0});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "errWinScreenSize");
  // A monitor with no width is refused before the screen is read.
  EXPECT_TRUE(m_grab.areas.empty());

  m_grab.broken = true;
  auto broken = capture::grab_monitor_png(m_grab, core::Monitor{"one", 0, 0, 64, 36, 1.0});
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message.starts_with("Could not save the screenshot: ")) << broken.error().message;
  EXPECT_TRUE(files_in(captures()).empty());

  // Back to a complete picture, so the error set on the next line is the one thing that fails. It
  // comes through unchanged, without the text about saving.
  m_grab.broken = false;
  m_grab.error = "errWinDesktopDC";
  auto refused = capture::grab_monitor_png(m_grab, core::Monitor{"one", 0, 0, 64, 36, 1.0});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "errWinDesktopDC");
  EXPECT_TRUE(files_in(captures()).empty());
}

TEST_F(CaptureSessionTest, AFrozenMonitorKeepsItsPhysicalSizeAndScale) {
  // At scale 1.5 the logical width would be 384 / 1.5 = 256; the image has to keep the physical
  // 384.
  auto source = capture::grab_monitor_png(m_grab, core::Monitor{"big", -384, 0, 384, 216, 1.5});
  ASSERT_TRUE(source) << source.error().message;
  EXPECT_EQ(source->width, 384u);
  EXPECT_EQ(source->height, 216u);
  EXPECT_EQ(source->monitor_x, -384);
  EXPECT_EQ(source->scale_factor, 1.5);
  EXPECT_EQ(m_grab.areas.back().x, -384);
  Picture frozen = picture(source->path, 0, 0);
  // Red follows the screen position also left of zero: -384 modulo 256 is 128, which the formula
  // reaches as 256 - 128.
  EXPECT_EQ(frozen.pixel, (std::vector<double>{(256 - 384 % 256) % 256, 0, 7, 255}));
}

}  // namespace
