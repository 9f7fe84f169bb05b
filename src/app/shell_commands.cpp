#include "app/shell_commands.hpp"

#include "recording/recording_records.hpp"

namespace app {

void register_shell_commands(commands::CommandTable& table) {
  // The X11 grab needs no permission the user could withhold.
  table.add_dispatcher(
      "screen_capture_access_status",
      [](const commands::Args&, commands::AppHandle&) -> core::Expected<core::Json> { return core::Json(true); });
  // Sound is never recorded; the page may choose the frame rate.
  table.add_dispatcher("recording_capabilities",
                       [](const commands::Args&, commands::AppHandle&) -> core::Expected<core::Json> {
                         return core::to_json(recording::RecordingCapabilities{.audio = false, .fps = true});
                       });
}

}  // namespace app
