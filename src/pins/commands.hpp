#pragma once

#include "commands/command_table.hpp"
#include "pins/pin_state.hpp"

namespace pins {

// `pin_image`, `pin_ready`, `get_pinned_image`, `zoom_pin` and `close_pin`: one image floating in
// the window "pin".
void register_commands(commands::CommandTable& table, PinState& state);

}  // namespace pins
