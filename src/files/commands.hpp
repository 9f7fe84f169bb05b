#pragma once

#include "commands/command_table.hpp"

namespace platform {
class Desktop;
}

namespace files {

// inspect_files, open_file and reveal_file, the last two through the desktop session.
void register_commands(commands::CommandTable& table, platform::Desktop& desktop);

}  // namespace files
