#pragma once

#include <atomic>

namespace share {

// The sharing service's state object. Only its switch exists so far: set-up copies the stored
// setting into it and `set_share_enabled` changes it at once; the beacon loop reads it each pass.
struct ShareState {
  std::atomic<bool> enabled{true};
};

}  // namespace share
