#pragma once

#include <functional>
#include <memory>

#include "core/error.hpp"
#include "platform/input_probe.hpp"

namespace platform {

// The input probe on an X11 display connection of its own (never the toolkit's, which belongs to
// the main thread). `drag_threshold` gives the toolkit's drag threshold in pixels, for both axes.
core::Expected<std::unique_ptr<InputProbe>> open_x11_input_probe(std::function<int()> drag_threshold);

}  // namespace platform
