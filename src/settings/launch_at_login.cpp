/*
 * Changes the login entry and the saved autostart flag together, inside one update_settings call,
 * so they stay in step.
 */
#include "settings/launch_at_login.hpp"

#include "settings/settings_file.hpp"

namespace settings {

core::Expected<void> store_autostart(LaunchAtLogin& launch, bool enabled) {
  return update_settings([&](AppSettings& settings) -> core::Expected<void> {
    if (auto changed = launch.set(enabled); !changed) return changed;
    settings.autostart = enabled;
    return {};
  });
}

}  // namespace settings
