#pragma once

namespace platform {

// One reading of the pointer: its position on the root window in physical pixels and which of the
// two physical buttons, left and right, are down.
struct PointerReading {
  int x = 0;
  int y = 0;
  bool left_down = false;
  bool right_down = false;
};

struct ModifierKeys {
  bool shift = false;
  bool alt = false;
};

// The desktop's distance a pointer must move with a button down before it counts as a drag.
struct DragThreshold {
  int x = 8;
  int y = 8;
};

// What the gesture watcher reads of the input devices, afresh at every call. An implementation is
// used by one thread at a time.
class InputProbe {
 public:
  virtual ~InputProbe() = default;

  // True when the right button is the primary one (a left-handed pointer).
  virtual bool buttons_swapped() = 0;
  // A failed read gives (0, 0) with no button down.
  virtual PointerReading pointer() = 0;
  virtual ModifierKeys modifier_keys() = 0;
  virtual DragThreshold drag_threshold() = 0;
  // Whether the window the user works in now belongs to this process.
  virtual bool foreground_is_own() = 0;
};

}  // namespace platform
