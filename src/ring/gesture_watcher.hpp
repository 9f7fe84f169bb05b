#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/shell.hpp"
#include "platform/input_probe.hpp"
#include "ring/radial_window.hpp"
#include "ring/ring_state.hpp"

namespace ring {

// The watcher thread's own record of the press it is following.
struct RingGestureState {
  bool was_pressed = false;
  std::int32_t press_x = 0;  // physical pixels, at the last press edge
  std::int32_t press_y = 0;
  bool armed = false;
  bool ignoring_press = false;
  bool ignore_notice_printed = false;
  bool disabled_notice_printed = false;
  bool last_alt_down = false;
};

inline constexpr std::chrono::milliseconds kActivePause{33};
inline constexpr std::chrono::milliseconds kSwitchedOffPause{250};
// Drag thresholds below 5 pixels count as 4: a tiny value would arm on every shaky click.
inline constexpr int kLeastDragThreshold = 4;

// What one poll turn works with.
struct GestureWatcher {
  core::Shell& shell;
  RingState& state;
  platform::InputProbe& probe;
  Print print = print_to_stderr;
};

// Runs one poll turn and returns the pause before the next.
std::chrono::milliseconds run_gesture_turn(RingGestureState& gesture, const GestureWatcher& watcher);

// A physical pointer position in logical pixels, by the scale of the monitor under it.
core::Point ring_point_to_logical(core::Shell& shell, std::int32_t x, std::int32_t y, const Print& print);

// The thread body: polls for the life of the process.
[[noreturn]] void watch_ring_gesture(core::Shell& shell, RingState& state, std::unique_ptr<platform::InputProbe> probe);

// Starts the watcher on a detached thread; the process ends when no thread can be made.
void spawn_ring_watcher(core::Shell& shell, RingState& state, std::unique_ptr<platform::InputProbe> probe);

}  // namespace ring
