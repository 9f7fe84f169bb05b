#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"
#include "core/shell.hpp"
#include "ring/ring_state.hpp"

namespace ring {

inline constexpr double kRadialSize = 760;
inline constexpr double kRadialHalf = 380;
inline constexpr const char* kRadialUnavailable = "Radial window is unavailable.";

// What the ring shows: the paths handed to it, those of them that name files, its mode, and
// whether a native drag opened it and is still going on.
struct RadialContext {
  std::vector<std::string> files;
  std::vector<core::FileInfo> file_info;
  std::string mode;
  bool dragging = false;

  static constexpr auto fields() {
    return std::tuple{core::field("files", &RadialContext::files), core::field("fileInfo", &RadialContext::file_info),
                      core::field("mode", &RadialContext::mode), core::field("dragging", &RadialContext::dragging)};
  }
};

// The details of the paths that name files, in their order (the files area's inspection, handed
// in by the program's assembly).
using DescribeFiles = std::function<core::Expected<std::vector<core::FileInfo>>(const std::vector<std::string>& paths)>;

// Where a diagnostic line goes: one line, without its newline.
using Print = std::function<void(std::string_view line)>;
void print_to_stderr(std::string_view line);

// A scale factor in the shortest form that reads back as the same value: 1, 1.25, 1.5.
std::string scale_text(double scale);

// The ring's top-left corner in logical pixels when centred on `point` (logical pixels): clamped
// into the first monitor that holds the point, each monitor measured in its own logical pixels;
// unclamped when none holds it.
core::Point radial_position_at(core::Point point, const std::vector<core::Monitor>& monitors);
// The ring's top-left corner in logical pixels when centred on the monitor.
core::Point radial_position_centred(const core::Monitor& monitor);

// Describes the files, places the ring (at `point` in logical pixels, else centred on the primary
// monitor), stores the paths, mode and dragging flag, shows the window and sends "radial://show".
// A ring opened for a drag is not focused, so the drag keeps going.
core::Expected<RadialContext> show_radial_at(core::Shell& shell, RingState& state, const DescribeFiles& describe,
                                             std::vector<std::string> files, std::string mode,
                                             std::optional<core::Point> point, bool dragging,
                                             const Print& print = print_to_stderr);

// Hides the ring unless a native drag opened it.
void stand_down_ring(core::Shell& shell, RingState& state);

// The stored context with the files inspected afresh; none when no files are stored.
core::Expected<std::optional<RadialContext>> current_radial_context(RingState& state, const DescribeFiles& describe);

}  // namespace ring
