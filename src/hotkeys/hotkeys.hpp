#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/fields.hpp"
#include "hotkeys/instance_lock.hpp"
#include "platform/global_shortcuts.hpp"

namespace hotkeys {

// The fixed shortcuts, in registration order: area screenshot, recording, full screen.
inline constexpr std::array<const char*, 3> GLOBAL_HOTKEYS = {"Alt+Shift+2", "Alt+Shift+3", "Alt+Shift+4"};

struct HotkeyStatus {
  bool live = false;
  std::vector<std::string> hotkeys;
  std::vector<std::uint32_t> others;
  // The shortcuts of `hotkeys` that the last registration pass could not register (another
  // program holds them), in the same order, so that the page can name them.
  std::vector<std::string> failed;

  static constexpr auto fields() {
    return std::tuple{core::field("live", &HotkeyStatus::live), core::field("hotkeys", &HotkeyStatus::hotkeys),
                      core::field("others", &HotkeyStatus::others), core::field("failed", &HotkeyStatus::failed)};
  }
};

// The captures the hotkeys start; each returns at once and reports its own failures.
struct CaptureTriggers {
  std::function<void()> capture_area;
  std::function<void()> toggle_recording;
  std::function<void()> capture_full_screen;
};

struct HotkeyState {
  InstanceLock instance_lock;
  // Whether this copy owns the hotkeys: true at start, set by every registration pass.
  std::atomic<bool> live{true};
  // Bit i set: GLOBAL_HOTKEYS[i] was refused by the last registration pass. Written with `live`
  // by each pass; none has run at start.
  std::atomic<unsigned> failed{0};
  // The global-shortcut service; none where there is no display (the command harness).
  std::shared_ptr<platform::GlobalShortcuts> shortcuts;
};

// Registers each of GLOBAL_HOTKEYS in order, printing "Registered global shortcut: {}" or
// "Could not register global shortcut {}: {}" for each, then sets `live`: true only when all three
// registered and the instance lock is held, and `failed` to the ones that did not. Never fails.
void register_hotkeys(HotkeyState& state);

// The instance lock taken again, the hotkeys unregistered (errors dropped) and registered anew.
HotkeyStatus reclaim_hotkeys(HotkeyState& state);

HotkeyStatus current_hotkey_status(const HotkeyState& state);

// Exactly Alt and Shift.
bool is_alt_shift(unsigned modifiers);

// The key-down of Alt+Shift+2, 3 or 4 starts its trigger; everything else is ignored.
void on_global_shortcut(const CaptureTriggers& triggers, const platform::Shortcut& shortcut, platform::KeyState state);

}  // namespace hotkeys
