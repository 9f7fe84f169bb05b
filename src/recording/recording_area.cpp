/*
 * Turns a selection given in fractions of a monitor into whole desktop pixels and builds ffmpeg's
 * arguments for recording it. Both axes go through the same calculation, which cuts the area to
 * the monitor and makes its sizes even.
 */
#include "recording/recording_area.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace recording {

namespace {

double fraction(double value) {
  // Needed before the clamp, which would let NaN through to the rounding.
  if (!std::isfinite(value)) return 0;
  return std::clamp(value, 0.0, 1.0);
}

// One axis: the start and the length inside [origin, origin + extent).
std::pair<std::int64_t, std::uint32_t> axis(double start, double length, double origin_value, std::uint32_t extent) {
  const std::int64_t origin = std::llround(origin_value);
  const std::int64_t end = origin + extent;
  std::int64_t first = std::llround(origin_value + fraction(start) * extent);
  std::int64_t size = std::llround(std::max(fraction(length) * extent, 2.0));
  // Room for the smallest area at the far edge; a monitor narrower than 2 keeps its own origin.
  first = std::clamp(first, origin, std::max(origin, end - 2));
  // With origin 0 and extent 1920, a start of 0.9995 rounds to 1919 and is moved to 1918, which
  // leaves a size of 2.
  size = std::min(size, end - first);
  size -= size % 2;
  return {first, static_cast<std::uint32_t>(std::max<std::int64_t>(size, 2))};
}

}  // namespace

RecordingArea recording_area(const capture::NormalizedRect& rect, const MonitorArea& monitor) {
  auto [x, width] = axis(rect.x, rect.width, monitor.x, monitor.width);
  auto [y, height] = axis(rect.y, rect.height, monitor.y, monitor.height);
  return RecordingArea{x, y, width, height};
}

std::vector<std::string> ffmpeg_arguments(const RecordingArea& area, const capture::RecordingOptions& options,
                                          std::string_view display, const std::filesystem::path& output) {
  // `-y` is needed because `begin_recording` has already created the output file.
  std::vector<std::string> arguments{"-y", "-f", "x11grab"};
  if (options.fps) {
    arguments.emplace_back("-framerate");
    arguments.push_back(std::to_string(*options.fps));
  }
  // The size belongs to the input that follows, so it has to stand before `-i`. Display `:0` with
  // x 100 and y 50 becomes `:0+100,50`.
  arguments.insert(arguments.end(), {"-video_size", fmt::format("{}x{}", area.width, area.height), "-i",
                                     fmt::format("{}+{},{}", display, area.x, area.y), "-c:v", "libx264", "-preset",
                                     "veryfast", "-pix_fmt", "yuv420p", output.string()});
  return arguments;
}

std::string recording_file_name(std::string_view local_time) {
  return fmt::format("Kelto Recording {}.mp4", local_time);
}

}  // namespace recording
