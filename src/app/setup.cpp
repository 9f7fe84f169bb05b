#include "app/setup.hpp"

#include <cstdio>

#include "app/app_state.hpp"
#include "settings/settings_file.hpp"
#include "settings/ui_language.hpp"
#include "share/share_state.hpp"

namespace app {

core::Expected<void> setup_app(AppHandle& app, settings::LaunchAtLogin& launch_at_login) {
  // The ring window is created visible so that its page loads and lays out; it waits hidden.
  (void)app.shell().hide_window("radial");

  settings::AppSettings stored = settings::load_settings();
  if (auto* state = app.state<AppState>()) state->drag_enabled.store(stored.drag_enabled);
  if (auto* share = app.state<share::ShareState>()) share->enabled.store(stored.share_enabled);

  if (stored.autostart != launch_at_login.registered()) {
    auto synced = launch_at_login.set(stored.autostart);
    if (!synced) std::fprintf(stderr, "Could not sync launch at login: %s\n", synced.error().message.c_str());
  }

  auto language = settings::parse_language(settings::load_settings().language);
  settings::set_ui_language(language.value_or(settings::system_ui_language()));
  return {};
}

}  // namespace app
