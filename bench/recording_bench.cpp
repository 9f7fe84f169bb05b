// The program's side of bench/recording-compare, on whatever X display DISPLAY names:
//   kelto-recording-bench SECONDS RUNS
// Each run records the area {0.25, 0.5, 0.5, 0.25} of a 1920 x 1080 monitor at 30 frames per
// second for SECONDS through start and stop as the commands run them (the windows are the fake
// shell's; ffmpeg, the file and the waits are real). ffmpeg runs for SECONDS in all (the start's
// own check included). Prints the median CPU seconds of this process and its children per run, the
// stop's latency (from the stop until the video is announced: median, fastest, slowest) and the
// path of each video.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/fake_shell.hpp"
#include "recording/recorder.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    total +=
        usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelto-recording-bench SECONDS RUNS\n");
    return 2;
  }
  double seconds = std::atof(argv[1]);
  int runs = std::max(1, std::atoi(argv[2]));
  core::FakeShell shell;
  core::TaskRuntime runtime(2);
  recording::RecordingState state;
  capture::CaptureState capture;
  editor::EditorState editor;
  history::HistoryState history;
  recording::RecordingContext context{shell, runtime, state, capture, editor, history, {}, {}};
  context.timings.card_lifetime = std::chrono::milliseconds(1);

  std::vector<double> cpu, stops;
  std::vector<std::string> files;
  for (int run = 0; run < runs; ++run) {
    (void)capture.session.replace(capture::CaptureSession{"recording", {"/nonexistent", 1920, 1080, 0, 0, 1}});
    double before = cpu_seconds();
    auto started = recording::begin_recording(context, {0.25, 0.5, 0.5, 0.25}, {.audio = false, .fps = 30});
    if (!started) {
      std::fprintf(stderr, "kelto-recording-bench: %s\n", started.error().message.c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds) - std::chrono::milliseconds(400));
    auto stop = Clock::now();
    auto finished = recording::finish_recording(context);
    stops.push_back(std::chrono::duration<double, std::milli>(Clock::now() - stop).count());
    cpu.push_back(cpu_seconds() - before);
    if (!finished) {
      std::fprintf(stderr, "kelto-recording-bench: %s\n", finished.error().message.c_str());
      return 1;
    }
    files.push_back(started->output);
  }
  runtime.wait_idle();
  std::sort(cpu.begin(), cpu.end());
  std::sort(stops.begin(), stops.end());
  std::printf("cpu %.3f\nstop %.1f %.1f %.1f\n", cpu[cpu.size() / 2], stops[stops.size() / 2], stops.front(),
              stops.back());
  for (const std::string& file : files) std::printf("file %s\n", file.c_str());
  return 0;
}
