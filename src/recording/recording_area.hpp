#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_records.hpp"

namespace recording {

// The monitor a capture froze: its top-left corner on the desktop and its size, physical pixels.
struct MonitorArea {
  double x = 0;
  double y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The recorded area on the desktop, in physical pixels.
struct RecordingArea {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const RecordingArea&, const RecordingArea&) = default;
};

// The rectangle in fractions of the monitor (each limited to 0..1) as pixels, rounded half away
// from zero. The area is cut to the part inside the monitor and its width and height are rounded
// down to even numbers of at least 2 (H.264 in yuv420p takes no odd sizes, and the X11 grab
// refuses an area reaching past the screen); a sliver at the far edge moves inwards to stay 2x2.
RecordingArea recording_area(const capture::NormalizedRect& rect, const MonitorArea& monitor);

// ffmpeg's arguments for a recording of `area` on the X display `display` to `output`, with the
// frame rate right after the input format when one is chosen.
std::vector<std::string> ffmpeg_arguments(const RecordingArea& area, const capture::RecordingOptions& options,
                                          std::string_view display, const std::filesystem::path& output);

// "Kelto Recording %Y-%m-%d %H.%M.%S.mp4" for a local time already written in that pattern.
std::string recording_file_name(std::string_view local_time);

}  // namespace recording
