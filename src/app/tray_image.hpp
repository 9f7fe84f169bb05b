#pragma once

#include <cstdint>
#include <vector>

namespace app {

// The tray icon, an 88 by 88 RGBA PNG embedded in the executable.
std::vector<std::uint8_t> tray_image_png();

}  // namespace app
