#pragma once

#include "app/area_states.hpp"
#include "commands/command_table.hpp"

namespace app {

// Every area's commands, registered in one place, each given the state it works on.
void register_all_commands(commands::CommandTable& table, AreaStates& states);

}  // namespace app
