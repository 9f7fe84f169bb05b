// The capture side of bench/capture-speed, on whatever X display DISPLAY names:
//   kelto-capture-bench grab RUNS    the monitor frozen into a PNG file, as every capture begins
//   kelto-capture-bench ready RUNS   start_capture's work until "capture://ready" is sent (the
//                                    windows and the overlay are the fake shell's; the grab, the
//                                    90 ms pause and the file are real)
// Prints the median, fastest and slowest run in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/capture_session.hpp"
#include "capture/frozen_image.hpp"
#include "core/fake_shell.hpp"

namespace {

using Clock = std::chrono::steady_clock;

void report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%s: median %.1f ms, fastest %.1f ms, slowest %.1f ms over %zu runs\n", what, times[times.size() / 2],
              times.front(), times.back(), times.size());
}

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "grab" && std::string(argv[1]) != "ready")) {
    std::fprintf(stderr, "usage: kelto-capture-bench grab|ready RUNS\n");
    return 2;
  }
  int runs = std::max(1, std::atoi(argv[2]));
  auto grab = platform::make_x11_screen_grab();
  core::FakeShell shell;
  std::vector<double> times;

  if (std::string(argv[1]) == "grab") {
    core::Monitor monitor = shell.monitors().front();
    for (int i = 0; i < runs; ++i) {
      auto start = Clock::now();
      auto source = capture::grab_monitor_png(*grab, monitor);
      times.push_back(since(start));
      if (!source) {
        std::fprintf(stderr, "%s\n", source.error().message.c_str());
        return 1;
      }
      std::filesystem::remove(source->path);
    }
    report("grab + PNG of 1920 x 1080", times);
    return 0;
  }

  core::TaskRuntime runtime(2);
  capture::CaptureState state;
  editor::EditorState editor;
  history::HistoryState history;
  Clock::time_point start;
  double ready = 0;
  shell.on_emit([&](const core::FakeShell::Event& event) {
    if (event.name == "capture://ready") ready = since(start);
  });
  capture::CaptureContext context{shell, runtime, state, editor, history, *grab, {}};
  for (int i = 0; i < runs; ++i) {
    start = Clock::now();
    auto session = capture::begin_capture(context, "screenshot");
    if (!session) {
      std::fprintf(stderr, "%s\n", session.error().message.c_str());
      return 1;
    }
    times.push_back(ready);
    capture::end_capture_session(shell, state, true);
  }
  report("start_capture to capture://ready", times);
  return 0;
}
