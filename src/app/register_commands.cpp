#include "app/register_commands.hpp"

#include "app/app_state.hpp"
#include "app/shell_commands.hpp"
#include "files/commands.hpp"
#include "files/editor_commands.hpp"
#include "files/file_action_job.hpp"
#include "history/commands.hpp"
#include "history/history_store.hpp"
#include "pdf/commands.hpp"
#include "platform/desktop.hpp"
#include "runtime/commands.hpp"
#include "settings/commands.hpp"
#include "share/share_state.hpp"

namespace app {

void register_all_commands(CommandTable& table) {
  register_shell_commands(table);
  files::register_commands(table);
  files::register_editor_commands(table);
  pdf::register_commands(table);
  files::register_file_action_command(table);
  runtime::register_commands(table);
  settings::register_commands(table);
  history::register_commands(table);
}

void install_states(AppHandle& app) {
  app.manage(std::make_shared<AppState>());
  app.manage<platform::Desktop>(platform::make_gio_desktop());
  app.manage(std::make_shared<share::ShareState>());
  app.manage(std::make_shared<history::HistoryState>());
}

}  // namespace app
