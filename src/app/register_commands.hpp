#pragma once

#include "app/command_table.hpp"

namespace app {

// Every area's commands, registered in one place.
void register_all_commands(CommandTable& table);

// The state objects every command may look up, installed before the first call.
void install_states(AppHandle& app);

}  // namespace app
