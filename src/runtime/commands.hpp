#pragma once

#include "commands/command_table.hpp"

namespace runtime {

// `machine_info` and `install_runtime_components`.
void register_commands(commands::CommandTable& table);

}  // namespace runtime
