#pragma once

#include "app/command_table.hpp"

namespace files {

// inspect_files, open_file and reveal_file. Open and reveal use the platform::Desktop that the
// application installed as a state.
void register_commands(app::CommandTable& table);

}  // namespace files
