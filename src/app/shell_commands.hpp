#pragma once

#include "commands/command_table.hpp"

namespace app {

// The commands that answer constants of this platform.
void register_shell_commands(commands::CommandTable& table);

}  // namespace app
