#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/error.hpp"

namespace platform {

// A rectangle of the desktop in physical pixels.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The picture of one area: rows from top to bottom, 4 bytes per pixel in the order red, green,
// blue, alpha, every alpha 255.
struct ScreenPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Copies what the screen shows. The error texts are keys of the page's string tables:
// "errWinScreenSize" (an empty area), "errWinDesktopDC" (no display to read from),
// "errWinSurfaceAlloc" (no memory for the picture), "errWinSurfaceCopy" (the display gave no image).
class ScreenGrab {
 public:
  virtual ~ScreenGrab() = default;
  virtual core::Expected<ScreenPixels> grab(const ScreenArea& area) = 0;
};

// The X11 screen: the area read from the root window over a display connection of each grab's
// own, so that any thread may grab. Parts of the area outside the root window come out black.
std::shared_ptr<ScreenGrab> make_x11_screen_grab();

}  // namespace platform
