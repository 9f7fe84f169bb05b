#pragma once

#include "app/command_table.hpp"

namespace settings {

// The settings sheet's commands: one per setting, the settings view, the wedge orders, the write
// check of the output folders and the reveal of one of them.
void register_commands(app::CommandTable& table);

}  // namespace settings
