/*
 * Turns the overlay's selection, given in fractions, into whole pixels that lie inside the image.
 */
#include "capture/crop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/page_keys.hpp"

namespace capture {

namespace {

// NaN needs its own test, because std::clamp would hand it back unchanged; infinities clamp to 0
// or 1.
double clamp_fraction(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

// Rounded half away from zero, saturated into the unsigned 32-bit range.
std::uint32_t to_pixels(double fraction, std::uint32_t size) {
  double value = std::round(clamp_fraction(fraction) * size);
  if (!(value > 0)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

core::Expected<PixelRect> crop_rectangle(const NormalizedRect& selection, std::uint32_t width, std::uint32_t height) {
  std::uint32_t left = to_pixels(selection.x, width);
  std::uint32_t top = to_pixels(selection.y, height);
  std::uint32_t cw = to_pixels(selection.width, width);
  std::uint32_t ch = to_pixels(selection.height, height);
  // Tested before the subtractions below, which are unsigned and would wrap if left or top passed
  // the edge.
  if (cw < 2 || ch < 2 || left >= width || top >= height) return core::fail(core::keys::no_selection);
  // With a width of 1920, x 0.75 and width 0.5 give left 1440 and cw 960, cut to 480.
  return PixelRect{left, top, std::min(width - left, cw), std::min(height - top, ch)};
}

}  // namespace capture
