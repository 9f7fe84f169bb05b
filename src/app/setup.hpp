#pragma once

#include "app/app_handle.hpp"
#include "core/error.hpp"

namespace app {

// The set-up step, once the start windows exist and before the event loop runs. An error ends
// the process.
core::Expected<void> setup_app(AppHandle& app);

}  // namespace app
