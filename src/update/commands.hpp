#pragma once

#include <functional>
#include <memory>

#include "commands/command_table.hpp"
#include "update/update_state.hpp"

namespace update {

// update_check, update_status, update_clear, update_download and update_install over `state`.
// `exit_app` ends the program normally (exit code 0); the install calls it once it has handed over.
void register_commands(commands::CommandTable& table, UpdateState& state, std::function<void()> exit_app);

// At start: brings back the notice of an earlier run, when update checks are switched on.
void restore_update_notice(core::Shell& shell, UpdateState& state);

// At the end of start-up: one check in the background when checks are on, a feed is configured
// and none ran today (the day is recorded first). `refresh_tray` is called when the check finds
// an update available or ready.
void start_daily_update_check(commands::AppHandle& app, UpdateState& state, std::function<void()> refresh_tray);

}  // namespace update
