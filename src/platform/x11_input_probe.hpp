#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/error.hpp"
#include "platform/input_probe.hpp"

namespace platform {

// What the probe learns from the toolkit rather than from the display; both may be called from the
// probe's thread.
struct X11ProbeSources {
  // The toolkit's drag threshold in pixels, for both axes.
  std::function<int()> drag_threshold;
  // The X window ids of this process's toplevel windows.
  std::function<std::vector<unsigned long>()> own_windows;
};

// The input probe on an X11 display connection of its own (never the toolkit's, which belongs to
// the main thread).
core::Expected<std::unique_ptr<InputProbe>> open_x11_input_probe(X11ProbeSources sources);

}  // namespace platform
