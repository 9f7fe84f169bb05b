#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/screen_grab.hpp"

namespace test {

// A screen whose pixel at desktop (x, y) is red x, green y, blue 7 (each modulo 256), alpha 255.
class FakeScreenGrab : public platform::ScreenGrab {
 public:
  std::vector<platform::ScreenArea> areas;
  // When set, every grab fails with this text.
  std::string error;
  // Every grab throws, as a job that fails without returning.
  bool throws = false;
  // The picture comes back one row short, which no PNG encoder accepts.
  bool broken = false;

  core::Expected<platform::ScreenPixels> grab(const platform::ScreenArea& area) override {
    areas.push_back(area);
    if (throws) throw std::runtime_error("the display went away");
    if (!error.empty()) return core::fail(error);
    platform::ScreenPixels pixels{static_cast<std::uint32_t>(area.width), static_cast<std::uint32_t>(area.height), {}};
    int rows = broken ? area.height - 1 : area.height;
    pixels.rgba.reserve(static_cast<std::size_t>(area.width) * rows * 4);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < area.width; ++x) {
        pixels.rgba.push_back(static_cast<std::uint8_t>(area.x + x));
        pixels.rgba.push_back(static_cast<std::uint8_t>(area.y + y));
        pixels.rgba.push_back(7);
        pixels.rgba.push_back(255);
      }
    }
    return pixels;
  }
};

}  // namespace test
