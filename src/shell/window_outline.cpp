#include "shell/window_outline.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace shell {

namespace {

struct Row {
  int first = 0;  // the first and last pixel of the row inside the outline
  int last = -1;
};

// The half-width of the outline on the horizontal line `y` (window coordinates), measured from
// the centre of the box it lies in, or none where the line misses it.
std::optional<double> half_width_at(const core::WindowOutline& outline, double width, double height, double y) {
  double inset = std::max(outline.inset, 0.0);
  double box_width = width - 2 * inset;
  double box_height = height - 2 * inset;
  if (box_width <= 0 || box_height <= 0) return std::nullopt;
  double dy = std::abs(y - height / 2);
  if (outline.kind == core::WindowOutline::Kind::circle) {
    double radius = std::min(box_width, box_height) / 2;
    if (dy > radius) return std::nullopt;
    return std::sqrt(radius * radius - dy * dy);
  }
  double radius = std::clamp(outline.radius, 0.0, std::min(box_width, box_height) / 2);
  if (dy > box_height / 2) return std::nullopt;
  // How far the line runs into a corner's arc.
  double into_corner = dy - (box_height / 2 - radius);
  if (into_corner <= 0) return box_width / 2;
  return box_width / 2 - radius + std::sqrt(radius * radius - into_corner * into_corner);
}

Row row_at(const core::WindowOutline& outline, int width, int height, int y) {
  auto half = half_width_at(outline, width, height, y + 0.5);
  if (!half) return {};
  double centre = width / 2.0;
  // Pixel x is inside when x + 0.5 lies within centre ± half.
  int first = static_cast<int>(std::ceil(centre - *half - 0.5));
  int last = static_cast<int>(std::floor(centre + *half - 0.5));
  return Row{std::max(first, 0), std::min(last, width - 1)};
}

}  // namespace

bool outline_contains(const core::WindowOutline& outline, int width, int height, int x, int y) {
  if (y < 0 || y >= height) return false;
  Row row = row_at(outline, width, height, y);
  return x >= row.first && x <= row.last;
}

std::vector<PixelSpan> outline_spans(const core::WindowOutline& outline, int width, int height) {
  std::vector<PixelSpan> spans;
  for (int y = 0; y < height; ++y) {
    Row row = row_at(outline, width, height, y);
    if (row.last < row.first) continue;
    PixelSpan span{row.first, y, row.last - row.first + 1, 1};
    if (!spans.empty()) {
      PixelSpan& above = spans.back();
      if (above.x == span.x && above.width == span.width && above.y + above.height == y) {
        ++above.height;
        continue;
      }
    }
    spans.push_back(span);
  }
  return spans;
}

}  // namespace shell
