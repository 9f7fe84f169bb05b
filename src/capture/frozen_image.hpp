#pragma once

#include "capture/capture_state.hpp"
#include "core/error.hpp"
#include "core/shell.hpp"
#include "platform/screen_grab.hpp"

namespace capture {

// Freezes one monitor at its full physical size into "screen-{%Y%m%d-%H%M%S-%3f}.png" in the
// captures folder (a file of the same name is replaced) and describes it. Errors: the captures
// folder's text, the grab's key ("errWinScreenSize" for an empty monitor, before anything is
// made), "Could not save the screenshot: {}" (the partly written file removed), or
// "Invalid capture: {}" when the written file cannot be read back (then removed).
core::Expected<CaptureSource> grab_monitor_png(platform::ScreenGrab& grab, const core::Monitor& monitor);

// The two halves of grab_monitor_png, for a capture that lays its overlay while the file is written.
struct GrabbedMonitor {
  std::filesystem::path path;
  platform::ScreenPixels pixels;
  core::Monitor monitor;

  // The file's description as it will be once written.
  CaptureSource source() const;
};
core::Expected<GrabbedMonitor> grab_monitor(platform::ScreenGrab& grab, const core::Monitor& monitor);
core::Expected<CaptureSource> write_frozen_image(const GrabbedMonitor& grabbed);

}  // namespace capture
