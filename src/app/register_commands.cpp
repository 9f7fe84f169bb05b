#include "app/register_commands.hpp"

#include "app/app_state.hpp"
#include "app/shell_commands.hpp"
#include "files/commands.hpp"
#include "platform/desktop.hpp"
#include "runtime/commands.hpp"

namespace app {

void register_all_commands(CommandTable& table) {
  register_shell_commands(table);
  files::register_commands(table);
  runtime::register_commands(table);
}

void install_states(AppHandle& app) {
  app.manage(std::make_shared<AppState>());
  app.manage<platform::Desktop>(platform::make_gio_desktop());
}

}  // namespace app
