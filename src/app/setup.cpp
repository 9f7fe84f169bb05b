#include "app/setup.hpp"

#include <cstdio>

#include "core/window_labels.hpp"
#include "settings/settings_file.hpp"
#include "settings/ui_language.hpp"
#include "update/commands.hpp"

namespace app {

core::Expected<void> setup_app(core::Shell& shell, AreaStates& states, settings::LaunchAtLogin& launch_at_login,
                               const BackgroundWork& background) {
  // The ring waits hidden until it opens.
  (void)shell.hide_window(core::windows::radial);

  settings::AppSettings stored = settings::load_settings();
  states.ring.drag_enabled.store(stored.drag_enabled);
  states.share.enabled.store(stored.share_enabled);

  if (stored.autostart != launch_at_login.registered()) {
    auto synced = launch_at_login.set(stored.autostart);
    if (!synced) std::fprintf(stderr, "Could not sync launch at login: %s\n", synced.error().message.c_str());
  }

  update::restore_update_notice(shell, states.update);

  auto language = settings::parse_language(settings::load_settings().language);
  settings::set_ui_language(language.value_or(settings::system_ui_language()));

  if (background.start_ring_watcher) background.start_ring_watcher();
  return {};
}

}  // namespace app
