#pragma once

#include "core/error.hpp"

namespace settings {

// The desktop's mechanism that starts Kelto when the user logs in.
class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;

  // Whether an entry is in place; every failure reads as false.
  virtual bool registered() const = 0;

  // Puts the entry in place or removes it; removing an entry that is already gone succeeds.
  virtual core::Expected<void> set(bool enabled) = 0;
};

// The setter of `autostart`: changes the entry first, under the settings lock; when that fails
// its error is the result and nothing is saved.
core::Expected<void> store_autostart(LaunchAtLogin& launch, bool enabled);

}  // namespace settings
