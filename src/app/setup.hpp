#pragma once

#include <functional>

#include "app/area_states.hpp"
#include "core/error.hpp"
#include "core/shell.hpp"
#include "settings/launch_at_login.hpp"

namespace app {

// What set-up brings up beside the settings, given by the program's assembly so that tests can
// stand in for each step. An unset step is skipped.
struct SetupSteps {
  std::function<void()> acquire_instance_lock;
  std::function<void()> restore_update_notice;
  // Builds the menu, decodes the image and creates the tray icon; its error ends start-up.
  std::function<core::Expected<void>()> create_tray;
  std::function<void()> register_hotkeys;
  std::function<void()> start_ring_watcher;
  std::function<void()> start_share_service;
  std::function<void()> start_daily_update_check;
};

// The set-up step, once the start windows exist and before the event loop runs: the ring window
// hidden, the instance lock, the stored switches, launch at login and the UI language brought in
// line with the settings, the tray, the hotkeys, then the background work. A tray failure is the
// error, and nothing after the tray starts; the error ends the process.
core::Expected<void> setup_app(core::Shell& shell, AreaStates& states, settings::LaunchAtLogin& launch_at_login,
                               const SetupSteps& steps = {});

}  // namespace app
