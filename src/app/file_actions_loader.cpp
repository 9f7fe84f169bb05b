/*
 * Loads the file actions module and runs one request through its entry.
 */
#include "app/file_actions_module.hpp"
#include "app/module_loader.hpp"

namespace app {

core::Expected<core::FileActionOutcome> run_file_action_in_module(const HeadlessActionRequest& request) {
  auto entry = load_module_entry(kFileActionsModule, kFileActionsEntry);
  if (!entry) return std::unexpected(entry.error());
  core::Expected<core::FileActionOutcome> result = core::fail("");
  // An extern "C" symbol carries no type, so FileActionsEntry must match the exported function
  // exactly.
  reinterpret_cast<FileActionsEntry> (*entry)(request, result);
  return result;
}

}  // namespace app
