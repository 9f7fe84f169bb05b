/*
 * Registers the fixed global shortcuts, keeps the outcome as flags and starts a capture when one
 * is pressed. register_hotkeys writes the flags, current_hotkey_status turns them into the page's
 * status, and reclaim_hotkeys runs a whole new pass and returns that status. The flags are
 * atomics, so a status can be read while another thread registers.
 */
#include "hotkeys/hotkeys.hpp"

#include <cstdio>

#include "core/log.hpp"

namespace hotkeys {

namespace {

core::Expected<void> register_one(HotkeyState& state, const char* accelerator) {
  // With no service each shortcut counts as refused, so live ends up false and no null pointer is
  // followed.
  if (!state.shortcuts) return core::fail("the global-shortcut service is not running");
  return state.shortcuts->register_shortcut(accelerator);
}

}  // namespace

void register_hotkeys(HotkeyState& state) {
  unsigned failed = 0;
  for (std::size_t i = 0; i < GLOBAL_HOTKEYS.size(); ++i) {
    const char* accelerator = GLOBAL_HOTKEYS[i];
    auto registered = register_one(state, accelerator);
    if (registered) {
      core::log("Registered global shortcut: {}", accelerator);
    } else {
      core::log("Could not register global shortcut {}: {}", accelerator, registered.error().message);
      // If just Alt+Shift+3 (i = 1) is refused, failed is 2 and current_hotkey_status lists that
      // one name.
      failed |= 1u << i;
    }
  }
  state.failed.store(failed, std::memory_order_relaxed);
  state.live.store(state.instance_lock.held() && failed == 0, std::memory_order_relaxed);
}

HotkeyStatus reclaim_hotkeys(HotkeyState& state) {
  state.instance_lock.acquire();
  if (state.shortcuts) {
    // Gives up this copy's own registrations first, so that the pass below starts afresh.
    for (const char* accelerator : GLOBAL_HOTKEYS) (void)state.shortcuts->unregister_shortcut(accelerator);
  }
  register_hotkeys(state);
  return current_hotkey_status(state);
}

HotkeyStatus current_hotkey_status(const HotkeyState& state) {
  HotkeyStatus status{
      .live = state.live.load(std::memory_order_relaxed),
      .hotkeys = {GLOBAL_HOTKEYS.begin(), GLOBAL_HOTKEYS.end()},
      .others = {},
      .failed = {},
  };
  const unsigned failed = state.failed.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < GLOBAL_HOTKEYS.size(); ++i) {
    if (failed & (1u << i)) status.failed.emplace_back(GLOBAL_HOTKEYS[i]);
  }
  return status;
}

// Equality, not a bit test: Ctrl+Alt+Shift does not match.
bool is_alt_shift(unsigned modifiers) { return modifiers == (platform::alt | platform::shift); }

void on_global_shortcut(const CaptureTriggers& triggers, const platform::Shortcut& shortcut, platform::KeyState state) {
  if (state != platform::KeyState::pressed || !is_alt_shift(shortcut.modifiers)) return;
  const std::function<void()>* trigger = nullptr;
  if (shortcut.key == "2") {
    trigger = &triggers.capture_area;
  } else if (shortcut.key == "3") {
    trigger = &triggers.toggle_recording;
  } else if (shortcut.key == "4") {
    trigger = &triggers.capture_full_screen;
  }
  // An unset trigger is skipped; calling an empty std::function would throw.
  if (trigger && *trigger) (*trigger)();
}

}  // namespace hotkeys
