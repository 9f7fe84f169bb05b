#pragma once

#include <cstdint>

#include "capture/capture_records.hpp"
#include "core/error.hpp"

namespace capture {

// A rectangle of whole pixels inside an image.
struct PixelRect {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The pixels of a `width` × `height` image that the selection covers: each fraction clamped into
// [0, 1], scaled and rounded half away from zero, the rectangle cut at the right and bottom
// edges. "errNoSelection" when it is narrower or lower than 2 pixels before the cut, or starts at
// or beyond the right or bottom edge.
core::Expected<PixelRect> crop_rectangle(const NormalizedRect& selection, std::uint32_t width, std::uint32_t height);

}  // namespace capture
