#pragma once

#include "commands/command_table.hpp"
#include "hotkeys/hotkeys.hpp"

namespace hotkeys {

// hotkey_status, reclaim_hotkeys and quit_other_instances. None of them has an error reply: a job
// that fails is answered with the status of that moment (or 0).
void register_commands(commands::CommandTable& table, HotkeyState& state);

}  // namespace hotkeys
