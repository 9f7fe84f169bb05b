#include "actions/file_action.hpp"
#include "app/file_actions_module.hpp"
#include "platform/desktop.hpp"

// The one symbol the headless program looks up in the file actions module.
extern "C" __attribute__((visibility("default"))) void kelto_run_file_action(
    const app::HeadlessActionRequest& request, core::Expected<core::FileActionOutcome>& result) {
  auto desktop = platform::make_gio_desktop();
  std::optional<std::filesystem::path> output_dir;
  if (request.output_dir) output_dir = *request.output_dir;
  result = actions::run_file_action(*desktop, request.action, request.paths, request.target, output_dir, {});
}
