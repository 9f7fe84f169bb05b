#pragma once

#include <functional>

#include "app/area_states.hpp"
#include "core/error.hpp"
#include "core/shell.hpp"
#include "settings/launch_at_login.hpp"

namespace app {

// The long-lived work that set-up starts, given by the program's assembly so that tests can leave
// it out.
struct BackgroundWork {
  std::function<void()> start_ring_watcher;
};

// The set-up step, once the start windows exist and before the event loop runs: the ring window
// hidden, the stored switches, launch at login and the UI language brought in line with the
// settings, then the background work started. An error ends the process.
core::Expected<void> setup_app(core::Shell& shell, AreaStates& states, settings::LaunchAtLogin& launch_at_login,
                               const BackgroundWork& background = {});

}  // namespace app
