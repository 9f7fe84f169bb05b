#pragma once

#include "app/command_table.hpp"

namespace files {

// `perform_file_action`: starts the job's thread and replies null at once; the job reports through
// "app://file-action-progress", "app://file-result" and "app://file-action-finished".
void register_file_action_command(app::CommandTable& table);

}  // namespace files
