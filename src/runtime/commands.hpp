#pragma once

#include "app/command_table.hpp"

namespace runtime {

// `machine_info` and `install_runtime_components`.
void register_commands(app::CommandTable& table);

}  // namespace runtime
