#pragma once

#include "app/command_table.hpp"

namespace history {

// The page's access to the recent results: list, record, pin, remove, import and clear.
void register_commands(app::CommandTable& table);

}  // namespace history
