#pragma once

// Which pixels of a window lie inside the outline its page draws: the window's bounding shape
// on a desktop without a compositing manager.

#include <vector>

#include "core/shell.hpp"

namespace shell {

// A rectangle of whole pixels, in the window's logical pixels.
struct PixelSpan {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const PixelSpan&, const PixelSpan&) = default;
};

// A pixel belongs to the outline when its centre lies inside it (or on its edge).
bool outline_contains(const core::WindowOutline& outline, int width, int height, int x, int y);

// The pixels inside the outline of a `width` x `height` window, as one span per run of equal
// rows, top to bottom.
std::vector<PixelSpan> outline_spans(const core::WindowOutline& outline, int width, int height);

}  // namespace shell
