#include "app/setup.hpp"

namespace app {

core::Expected<void> setup_app(AppHandle& app) {
  // The ring window is created visible so that its page loads and lays out; it waits hidden.
  (void)app.shell().hide_window("radial");
  return {};
}

}  // namespace app
