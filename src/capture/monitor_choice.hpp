#pragma once

#include "core/error.hpp"
#include "core/shell.hpp"

namespace capture {

// The first monitor, in the shell's order, that holds the pointer (both edges included, so a
// pointer on a shared border belongs to the first one listed), else the primary monitor.
// Errors: the shell's text when the pointer cannot be read, "errNoMonitor" without any monitor.
core::Expected<core::Monitor> monitor_under_cursor(core::Shell& shell);

}  // namespace capture
