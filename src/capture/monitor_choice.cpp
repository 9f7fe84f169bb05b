/*
 * Chooses the monitor to freeze by testing the pointer against each monitor's rectangle in turn.
 */
#include "capture/monitor_choice.hpp"

#include "core/page_keys.hpp"

namespace capture {

core::Expected<core::Monitor> monitor_under_cursor(core::Shell& shell) {
  auto pointer = shell.cursor_position();
  if (!pointer) return std::unexpected(pointer.error());
  for (const core::Monitor& monitor : shell.monitors()) {
    double left = monitor.x;
    double top = monitor.y;
    if (pointer->x >= left && pointer->x <= left + monitor.width && pointer->y >= top &&
        pointer->y <= top + monitor.height) {
      return monitor;
    }
  }
  // Reached when the pointer lies in none of the rectangles, as in a gap beside a shorter monitor.
  if (auto primary = shell.primary_monitor()) return *primary;
  return core::fail(core::keys::no_monitor);
}

}  // namespace capture
