#pragma once

#include <cstdint>
#include <filesystem>

#include "core/error.hpp"
#include "core/shell.hpp"
#include "pins/pin_state.hpp"

namespace pins {

// Images above this many pixels are refused before their pixels are decoded.
inline constexpr std::uint64_t kPinPixelLimit = 40'000'000;

// The picture a pin shows: the image fitted into 1040 x 1040 (enlarged when smaller), any
// transparency flattened onto white, as a JPEG of quality 82 in a data URL; the id is 0.
// Errors: "Could not read image: {}", "This image is too large to pin safely.",
// "Could not prepare the pinned image: {}".
core::Expected<PinnedImage> prepare_pinned_image(const std::filesystem::path& path);

struct WindowCorner {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The physical top-left corner of a window of `logical` size centred on `centre` (physical),
// kept inside `monitor`; a window larger than the monitor starts at its edge.
WindowCorner clamp_window_to_monitor(core::Size logical, double scale, core::Point centre,
                                     const core::Monitor& monitor);

// The pin window's logical size for a picture of w x h at scale factor `factor`: at least
// 160 x 100.
core::Size pin_window_size(std::uint32_t width, std::uint32_t height, double factor);

// min(1, 520 / the longer side): the size a new pin starts at.
double base_pin_factor(std::uint32_t width, std::uint32_t height);

}  // namespace pins
