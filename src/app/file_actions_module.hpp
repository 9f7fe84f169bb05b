#pragma once

#include "app/headless.hpp"
#include "core/error.hpp"
#include "core/records.hpp"

namespace app {

// The module of the whole file dispatcher, beside the program: the headless program carries only
// the lean file actions and loads this for every other request.
inline constexpr const char* kFileActionsModule = "kelto-actions.so";
inline constexpr const char* kFileActionsEntry = "kelto_run_file_action";

// The module's entry: `run_file_action` for the request, with the desktop and no progress.
using FileActionsEntry = void (*)(const HeadlessActionRequest& request,
                                  core::Expected<core::FileActionOutcome>& result);

// Runs the request through the module's entry. Error: the loader's text when the module or its
// entry cannot be loaded.
core::Expected<core::FileActionOutcome> run_file_action_in_module(const HeadlessActionRequest& request);

}  // namespace app
