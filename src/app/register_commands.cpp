#include "app/register_commands.hpp"

#include "app/app_state.hpp"
#include "app/shell_commands.hpp"

namespace app {

void register_all_commands(CommandTable& table) {
  register_shell_commands(table);
}

void install_states(AppHandle& app) {
  app.manage(std::make_shared<AppState>());
}

}  // namespace app
