#include "ring/gesture_watcher.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/log.hpp"

namespace ring {

namespace {

constexpr const char* kIgnoredNotice = "kelto: press started inside Kelto itself, ignoring this gesture";
constexpr const char* kDisabledNotice = "kelto: drag ring is disabled in settings, ignoring the gesture";

const char* mode_for(bool alt_down) { return alt_down ? "tools" : "formats"; }

int at_least_floor(int threshold) { return threshold < 5 ? kLeastDragThreshold : threshold; }

std::int64_t distance(std::int32_t a, std::int32_t b) {
  std::int64_t d = static_cast<std::int64_t>(a) - b;
  return d < 0 ? -d : d;
}

// Events about the ring go out only while its window exists; a failed send is of no consequence.
void send_if_ring_exists(core::Shell& shell, std::string_view event, const core::Json& payload) {
  if (shell.has_window(core::windows::radial)) (void)core::emit(shell, event, payload);
}

// The gesture hands the ring no files: the page takes them from its own drop.
core::Expected<std::vector<core::FileInfo>> no_files(const std::vector<std::string>&) { return {}; }

void arm(RingGestureState& gesture, const GestureWatcher& watcher, const platform::PointerReading& pointer,
         bool alt_down, platform::DragThreshold threshold) {
  std::string mode = mode_for(alt_down);
  core::Point logical = ring_point_to_logical(watcher.shell, pointer.x, pointer.y, watcher.print);
  auto shown = show_radial_at(watcher.shell, watcher.state, no_files, {}, mode, logical, true, watcher.print);
  if (shown) {
    watcher.print(
        fmt::format("kelto: armed {} ring at logical ({:.0f}, {:.0f}) from physical ({}, {}) with threshold {}x{}",
                    mode, logical.x, logical.y, pointer.x, pointer.y, threshold.x, threshold.y));
  } else {
    watcher.print(fmt::format("kelto: could not open the {} ring: {}", mode, shown.error().message));
  }
  // A failed opening still counts as armed, so the mode keys and the release are handled as usual.
  gesture.disabled_notice_printed = false;
  gesture.armed = true;
  gesture.last_alt_down = alt_down;
}

void follow_alt(RingGestureState& gesture, const GestureWatcher& watcher, platform::ModifierKeys keys) {
  // Alt changes made without Shift are not taken up; pressing Shift later compares with the last set.
  if (!keys.shift || keys.alt == gesture.last_alt_down) return;
  std::string mode = mode_for(keys.alt);
  {
    auto stored = watcher.state.ring_mode.lock();
    if (!stored.poisoned()) *stored = mode;
  }
  send_if_ring_exists(watcher.shell, "radial://mode", core::Json(mode));
  gesture.last_alt_down = keys.alt;
}

}  // namespace

core::Point ring_point_to_logical(core::Shell& shell, std::int32_t x, std::int32_t y, const Print& print) {
  std::vector<core::Monitor> monitors = shell.monitors();
  const core::Monitor* found = nullptr;
  for (const core::Monitor& monitor : monitors) {
    // Integer edges, all four inclusive: a point on a shared edge belongs to the first monitor.
    std::int64_t left = monitor.x, top = monitor.y;
    if (left <= x && x <= left + monitor.width && top <= y && y <= top + monitor.height) {
      found = &monitor;
      break;
    }
  }
  double scale = found ? found->scale : 1.0;
  core::Point logical{x / scale, y / scale};
  auto window_scale = shell.scale_factor(core::windows::radial);
  std::string description = found ? fmt::format("monitor {}x{} at {},{} scale {}", found->width, found->height,
                                                found->x, found->y, scale_text(found->scale))
                                  : fmt::format("no monitor contained the point ({} monitors)", monitors.size());
  print(fmt::format("kelto: ring coords physical ({}, {}) -> logical ({:.0f}, {:.0f}); {}; window scale {}", x, y,
                    logical.x, logical.y, description, scale_text(window_scale.value_or(1.0))));
  return logical;
}

std::chrono::milliseconds run_gesture_turn(RingGestureState& gesture, const GestureWatcher& watcher) {
  platform::InputProbe& probe = watcher.probe;
  // Read every turn, so a change of the primary button takes effect at once.
  bool swapped = probe.buttons_swapped();
  platform::PointerReading pointer = probe.pointer();
  bool pressed = swapped ? pointer.right_down : pointer.left_down;
  bool enabled = watcher.state.drag_enabled.load(std::memory_order_relaxed);
  std::chrono::milliseconds idle_pause = enabled ? kActivePause : kSwitchedOffPause;

  if (!pressed) {
    if (gesture.armed) send_if_ring_exists(watcher.shell, "radial://dragend", core::Json(nullptr));
    gesture.armed = false;
    gesture.was_pressed = false;
    return idle_pause;
  }

  bool ignore = gesture.ignoring_press;
  if (!gesture.was_pressed) {
    gesture.press_x = pointer.x;
    gesture.press_y = pointer.y;
    // Decided at the press edge only: a press that began inside stays ignored until released.
    ignore = probe.foreground_is_own();
  }
  if (ignore) {
    if (!gesture.ignore_notice_printed) watcher.print(kIgnoredNotice);
    gesture.ignoring_press = true;
    gesture.ignore_notice_printed = true;
    gesture.was_pressed = true;
    return idle_pause;
  }

  platform::ModifierKeys keys = probe.modifier_keys();
  platform::DragThreshold threshold = probe.drag_threshold();
  threshold = {at_least_floor(threshold.x), at_least_floor(threshold.y)};
  std::chrono::milliseconds pause = kActivePause;
  if (gesture.armed) {
    // The ring switch is not consulted while armed: switching it off does not disarm.
    follow_alt(gesture, watcher, keys);
  } else if (!enabled) {
    if (!gesture.disabled_notice_printed) watcher.print(kDisabledNotice);
    gesture.disabled_notice_printed = true;
    pause = kSwitchedOffPause;
  } else if (keys.shift && (distance(pointer.x, gesture.press_x) > threshold.x ||
                            distance(pointer.y, gesture.press_y) > threshold.y)) {
    arm(gesture, watcher, pointer, keys.alt, threshold);
  } else {
    gesture.disabled_notice_printed = false;
  }
  gesture.was_pressed = true;
  gesture.ignoring_press = false;
  gesture.ignore_notice_printed = false;
  return pause;
}

void watch_ring_gesture(core::Shell& shell, RingState& state, std::unique_ptr<platform::InputProbe> probe) {
  RingGestureState gesture;
  GestureWatcher watcher{shell, state, *probe};
  for (;;) std::this_thread::sleep_for(run_gesture_turn(gesture, watcher));
}

void spawn_ring_watcher(core::Shell& shell, RingState& state, std::unique_ptr<platform::InputProbe> probe) {
  try {
    std::thread(
        [&shell, &state](std::unique_ptr<platform::InputProbe> owned) {
          watch_ring_gesture(shell, state, std::move(owned));
        },
        std::move(probe))
        .detach();
  } catch (const std::system_error& failure) {
    core::log("kelto: could not start the gesture watcher: {}", failure.what());
    std::abort();
  }
}

}  // namespace ring
