#pragma once

#include <string_view>

#include "core/error.hpp"
#include "platform/desktop.hpp"

namespace platform {

// Opens an existing file or folder with the desktop's default application for its type.
// Error: "Could not open {}. The default application may be missing." (also for a missing path).
core::Expected<void> open_with_default_app(platform::Desktop& desktop, std::string_view path);

// Shows an existing file or folder selected in the file manager; when no file manager answers on
// the session bus, opens the folder that holds it. Errors: "Could not find {}." for a missing
// path, "The file manager refused to reveal {}." when neither works.
core::Expected<void> reveal_in_folder(platform::Desktop& desktop, std::string_view path);

}  // namespace platform
