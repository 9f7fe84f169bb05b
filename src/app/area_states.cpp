/*
 * Builds the area states around the real desktop, screen grab and autostart entry.
 */
#include "app/area_states.hpp"

#include "settings/autostart_entry.hpp"

namespace app {

AreaStates make_area_states() {
  return AreaStates(platform::make_gio_desktop(), platform::make_x11_screen_grab(),
                    std::make_shared<settings::AutostartEntry>());
}

}  // namespace app
