#pragma once

#include "commands/command_table.hpp"

namespace platform {
class Desktop;
}
namespace history {
class HistoryState;
}

namespace actions {

// `perform_file_action`: starts the job's thread and replies null at once; the job reports through
// "app://file-action-progress", "app://file-result" and "app://file-action-finished".
void register_file_action_command(commands::CommandTable& table, platform::Desktop& desktop,
                                  history::HistoryState& history);

}  // namespace actions
