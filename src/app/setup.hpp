#pragma once

#include "app/area_states.hpp"
#include "core/error.hpp"
#include "core/shell.hpp"
#include "settings/launch_at_login.hpp"

namespace app {

// The set-up step, once the start windows exist and before the event loop runs: the ring window
// hidden, the stored switches, launch at login and the UI language brought in line with the
// settings. An error ends the process.
core::Expected<void> setup_app(core::Shell& shell, AreaStates& states, settings::LaunchAtLogin& launch_at_login);

}  // namespace app
