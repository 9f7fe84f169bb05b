#pragma once

#include "commands/command_table.hpp"

namespace history {

class HistoryState;

// The page's access to the recent results: list, record, pin, remove, import and clear.
void register_commands(commands::CommandTable& table, HistoryState& state);

}  // namespace history
