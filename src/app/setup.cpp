/*
 * Brings the stored settings into effect and then starts the parts given as steps. The order
 * matters: the switches are loaded before the ring watcher and the share service start, and the UI
 * language is set before the tray menu is built from it. Only a tray error stops the sequence.
 */
#include "app/setup.hpp"

#include <cstdio>

#include "core/log.hpp"
#include "core/window_labels.hpp"
#include "settings/settings_file.hpp"
#include "settings/ui_language.hpp"

namespace app {

namespace {

void run(const std::function<void()>& step) {
  if (step) step();
}

}  // namespace

core::Expected<void> setup_app(core::Shell& shell, AreaStates& states, settings::LaunchAtLogin& launch_at_login,
                               const SetupSteps& steps) {
  // The ring window is created visible so that its page loads and lays out; it waits hidden.
  (void)shell.hide_window(core::windows::radial);
  run(steps.acquire_instance_lock);

  settings::AppSettings stored = settings::load_settings();
  states.ring.drag_enabled.store(stored.drag_enabled);
  states.share.enabled.store(stored.share_enabled);

  // Compared first, so launch at login is changed only when it differs; a failure is logged and
  // start-up goes on.
  if (stored.autostart != launch_at_login.registered()) {
    auto synced = launch_at_login.set(stored.autostart);
    if (!synced) core::log("Could not sync launch at login: {}", synced.error().message);
  }

  run(steps.restore_update_notice);

  // A stored language that parse_language does not accept falls back to the system's.
  auto language = settings::parse_language(settings::load_settings().language);
  settings::set_ui_language(language.value_or(settings::system_ui_language()));

  if (steps.create_tray) {
    if (auto tray = steps.create_tray(); !tray) return tray;
  }
  run(steps.register_hotkeys);
  run(steps.start_ring_watcher);
  run(steps.start_share_service);
  run(steps.start_daily_update_check);
  return {};
}

}  // namespace app
