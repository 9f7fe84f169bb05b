#pragma once

#include "commands/command_table.hpp"
#include "ring/radial_window.hpp"
#include "ring/ring_state.hpp"

namespace ring {

// The ring's commands: opening it on files, its context, hiding it and standing it down, and the
// page's drop refusal.
void register_commands(commands::CommandTable& table, RingState& state, DescribeFiles describe);

}  // namespace ring
