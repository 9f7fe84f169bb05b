#pragma once

#include <memory>

#include "commands/command_table.hpp"
#include "core/shell.hpp"
#include "history/history_store.hpp"
#include "platform/desktop.hpp"
#include "share/share_service.hpp"
#include "share/share_state.hpp"

namespace share {

// `share_refresh`, `share_send` and `share_answer`.
void register_commands(commands::CommandTable& table, ShareState& state);

// What the receiving side uses of the program: the files folder of the settings, the history, the
// file manager and the shell.
ReceiveServices app_receive_services(core::Shell& shell, history::HistoryState& history, platform::Desktop& desktop);

// Starts the service; nothing when sharing is unavailable.
std::unique_ptr<ShareService> start_app_share_service(core::Shell& shell, ShareState& state,
                                                      history::HistoryState& history, platform::Desktop& desktop);

}  // namespace share
