#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace platform {

// Modifier bits of a shortcut. Caps Lock and Num Lock never count.
enum Modifier : unsigned { shift = 1u << 0, control = 1u << 1, alt = 1u << 2, super = 1u << 3 };

// A key combination that fired: its modifier bits and the key as the accelerator names it ("2").
struct Shortcut {
  unsigned modifiers = 0;
  std::string key;
};

enum class KeyState { pressed, released };

// Called on the main thread for every press and release of a registered shortcut.
using ShortcutHandler = std::function<void(const Shortcut& shortcut, KeyState state)>;

// System-wide key combinations, named by accelerator texts: modifier names ("Alt", "Shift",
// "Ctrl", "Super") and a key joined by "+", as in "Alt+Shift+2". A digit key is the one of the
// main row, never the keypad's.
class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Fails with a text that says why, for example when another program holds the combination.
  virtual core::Expected<void> register_shortcut(std::string_view accelerator) = 0;
  virtual core::Expected<void> unregister_shortcut(std::string_view accelerator) = 0;
};

// Runs work on the main thread.
using PostToMain = std::function<void(std::function<void()>)>;

// Key grabs on the root window, over a display connection and an event thread of their own;
// presses and releases go to `handler` through `post`.
core::Expected<std::unique_ptr<GlobalShortcuts>> open_x11_global_shortcuts(ShortcutHandler handler, PostToMain post);

}  // namespace platform
