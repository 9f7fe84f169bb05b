#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/shell.hpp"
#include "core/slot.hpp"
#include "core/window_labels.hpp"

namespace ring {

// The ring's state of the moment, one lock per slot; no code holds two slot locks at once.
struct RingState {
  core::Slot<std::vector<std::string>> radial_files;
  core::Slot<std::string> ring_mode{"actions"};
  core::Slot<bool> dragging{false};
  // Read at every poll of the gesture watcher; nothing else is ordered by it.
  std::atomic<bool> drag_enabled{true};
};

// Hides the ring window and clears its dragging flag; a missing window is left alone.
inline void hide_ring(core::Shell& shell, RingState& state) {
  (void)shell.hide_window(core::windows::radial);
  auto dragging = state.dragging.lock();
  if (!dragging.poisoned()) *dragging = false;
}

}  // namespace ring
