#pragma once

#include "app/command_table.hpp"

namespace app {

// The commands that answer constants of this platform.
void register_shell_commands(CommandTable& table);

}  // namespace app
