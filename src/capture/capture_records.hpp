#pragma once

#include <cstdint>
#include <optional>

#include "core/error.hpp"
#include "core/json.hpp"

namespace capture {

// The rectangle chosen on the overlay, in fractions of the frozen image: 0 is the left or top
// edge, 1 the right or bottom one.
struct NormalizedRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// An object {"x", "y", "width", "height"} (other members ignored) or an array of the four
// numbers in that order.
core::Expected<NormalizedRect> decode_normalized_rect(const core::Json& value);

// The options of a screen recording.
struct RecordingOptions {
  bool audio = false;
  // None: no frame rate given.
  std::optional<std::uint32_t> fps;
};

core::Expected<RecordingOptions> decode_recording_options(const core::Json& value);

}  // namespace capture
