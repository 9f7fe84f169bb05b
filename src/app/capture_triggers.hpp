#pragma once

#include "app/area_states.hpp"
#include "commands/app_handle.hpp"
#include "hotkeys/hotkeys.hpp"

namespace app {

// The captures that the hotkeys and the tray start, each reporting its failure with "app://error"
// and the home window brought forward.
hotkeys::CaptureTriggers capture_triggers(commands::AppHandle& app, AreaStates& states);

}  // namespace app
