/*
 * Places, shows and hides the ring window and rebuilds its context from stored state. Opening runs
 * in a fixed order: inspect the files, work out a position, store the paths, mode and dragging
 * flag, then move and show the window and send the context to the page. The stored slots let a
 * later request assemble a context without the original arguments. The dragging flag also decides
 * whether a stand-down may hide the ring.
 */
#include "ring/radial_window.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "core/log.hpp"

namespace ring {

namespace {

double clamp_into(double value, double low, double high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// Turns a failed query into text, so one unavailable window property does not cost the whole
// diagnostic line.
template <class T>
std::string value_or_error(const core::Expected<T>& value, auto&& write) {
  if (!value) return fmt::format("error({})", value.error().message);
  return write(*value);
}

void print_after_show(core::Shell& shell, const Print& print) {
  auto title = shell.window_title(core::windows::radial);
  bool visible = shell.is_visible(core::windows::radial);
  auto position = shell.outer_position(core::windows::radial);
  auto size = shell.outer_size(core::windows::radial);
  auto scale = shell.scale_factor(core::windows::radial);
  print(fmt::format("kelto: radial window after show: title={} visible={} position={} size={} scale={}",
                    value_or_error(title, [](const std::string& text) { return text; }), visible,
                    value_or_error(position, [](core::Point p) { return fmt::format("{},{}", p.x, p.y); }),
                    value_or_error(size, [](core::Size s) { return fmt::format("{}x{}", s.width, s.height); }),
                    value_or_error(scale, [](double s) { return scale_text(s); })));
}

}  // namespace

void print_to_stderr(std::string_view line) {
  core::log_line(line);
  std::fflush(stderr);
}

std::string scale_text(double scale) { return fmt::format("{}", scale); }

core::Point radial_position_at(core::Point point, const std::vector<core::Monitor>& monitors) {
  core::Point start{point.x - kRadialHalf, point.y - kRadialHalf};
  for (const core::Monitor& monitor : monitors) {
    double s = monitor.scale;
    double mx = monitor.x / s, my = monitor.y / s, mw = monitor.width / s, mh = monitor.height / s;
    // Both edges count as inside, so a point on a shared border goes to whichever monitor is
    // listed first.
    if (point.x < mx || point.x > mx + mw || point.y < my || point.y > my + mh) continue;
    // On a 1920x1080 monitor at the origin with scale 1.25 (1536x864 logical), point (1500, 100)
    // starts at (1120, -280) and is clamped to (776, 0). The max keeps the upper bound from
    // dropping below the monitor's edge when it is smaller than the ring: a height of 720 would
    // give -40, so the top edge wins and the ring overhangs at the bottom.
    return core::Point{clamp_into(start.x, mx, std::max(mx + mw - kRadialSize, mx)),
                       clamp_into(start.y, my, std::max(my + mh - kRadialSize, my))};
  }
  return start;
}

core::Point radial_position_centred(const core::Monitor& monitor) {
  double s = monitor.scale;
  // The primary monitor need not sit at the root window's origin.
  return core::Point{monitor.x / s + (monitor.width / s - kRadialSize) / 2,
                     monitor.y / s + (monitor.height / s - kRadialSize) / 2};
}

core::Expected<RadialContext> show_radial_at(core::Shell& shell, RingState& state, const DescribeFiles& describe,
                                             std::vector<std::string> files, std::string mode,
                                             std::optional<core::Point> point, bool dragging, const Print& print) {
  // Inspection and placement come before the slots are written, so a failure in either leaves the
  // stored state and the window as they were.
  auto file_info = describe(files);
  if (!file_info) return std::unexpected(file_info.error());

  core::Point position;
  if (point) {
    position = radial_position_at(*point, shell.monitors());
  } else {
    std::optional<core::Monitor> primary = shell.primary_monitor();
    if (!primary) return core::fail("No monitor found.");
    position = radial_position_centred(*primary);
  }

  // Passed without a move, because files and mode are still needed for the context built below.
  if (auto stored = state.radial_files.replace(files); !stored) return std::unexpected(stored.error());
  if (auto stored = state.ring_mode.replace(mode); !stored) return std::unexpected(stored.error());
  if (auto stored = state.dragging.replace(dragging); !stored) return std::unexpected(stored.error());

  RadialContext context{std::move(files), std::move(*file_info), std::move(mode), dragging};

  if (!shell.has_window(core::windows::radial)) return core::fail(kRadialUnavailable);
  // Moved before it is shown, so the ring does not first appear at its previous place.
  if (auto moved = shell.set_position(core::windows::radial, position, core::Units::logical); !moved) {
    return std::unexpected(moved.error());
  }
  if (auto shown = shell.show_window(core::windows::radial); !shown) return std::unexpected(shown.error());
  print_after_show(shell, print);

  // Focusing the ring in the middle of a drag would take the drag from its source.
  if (!dragging) {
    (void)shell.focus_window(core::windows::radial);
    shell.focus_page(core::windows::radial);
  }
  if (auto sent = core::emit(shell, "radial://show", core::to_json(context)); !sent) {
    return std::unexpected(sent.error());
  }
  return context;
}

void stand_down_ring(core::Shell& shell, RingState& state) {
  {
    // The inner scope releases this lock before hide_ring takes the same one. A poisoned slot
    // counts as no drag, so the ring is still hidden.
    auto dragging = state.dragging.lock();
    if (!dragging.poisoned() && *dragging) return;
  }
  hide_ring(shell, state);
}

core::Expected<std::optional<RadialContext>> current_radial_context(RingState& state, const DescribeFiles& describe) {
  auto files = state.radial_files.copy();
  if (!files) return std::unexpected(files.error());
  auto mode = state.ring_mode.copy();
  if (!mode) return std::unexpected(mode.error());
  // No stored paths is a success without a context. A ring opened by the drag gesture stores an
  // empty list, so it also ends here.
  if (files->empty()) return std::optional<RadialContext>();
  auto dragging = state.dragging.copy();
  if (!dragging) return std::unexpected(dragging.error());
  // Works on copies, so no slot stays locked while the files are inspected.
  auto file_info = describe(*files);
  if (!file_info) return std::unexpected(file_info.error());
  return std::optional<RadialContext>(
      RadialContext{std::move(*files), std::move(*file_info), std::move(*mode), *dragging});
}

}  // namespace ring
