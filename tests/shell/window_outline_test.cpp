/*
 * Checks the geometry that gives windows their round or rounded shapes. One table asks
 * outline_contains about single pixels at the edges where an error of one pixel would show. A
 * second table compares outline_spans with outline_contains over whole windows, so the pixel test,
 * once pinned by the first table, serves as the reference for the spans. A last test fixes how
 * rows are merged.
 */
#include "shell/window_outline.hpp"

#include <gtest/gtest.h>

namespace {

using core::WindowOutline;
constexpr auto kCircle = WindowOutline::Kind::circle;

// One pixel of a window of the given size, and whether the outline includes it. The name becomes
// part of the test's name.
struct PixelCase {
  const char* name;
  WindowOutline outline;
  int width;
  int height;
  int x;
  int y;
  bool inside;
};

// The windows' own outlines (ring, recorder bar, result card, share notice), at their edges.
const PixelCase kPixels[] = {
    {"ring corner", {kCircle}, 760, 760, 0, 0, false},
    {"ring top centre", {kCircle}, 760, 760, 380, 0, true},
    {"ring left middle", {kCircle}, 760, 760, 0, 380, true},
    {"ring right middle", {kCircle}, 760, 760, 759, 380, true},
    {"ring bottom centre", {kCircle}, 760, 760, 379, 759, true},
    // At 45 degrees the circle passes 380 * (1 - 1/sqrt 2) = 111.3 px in from each edge.
    {"ring diagonal outside", {kCircle}, 760, 760, 110, 110, false},
    {"ring diagonal inside", {kCircle}, 760, 760, 112, 112, true},
    // The ring's halo: radius 324 about the centre of the 760 px window.
    {"halo top", {kCircle, 0, 56}, 760, 760, 380, 56, true},
    {"above the halo", {kCircle, 0, 56}, 760, 760, 380, 55, false},
    {"halo right", {kCircle, 0, 56}, 760, 760, 703, 380, true},
    {"right of the halo", {kCircle, 0, 56}, 760, 760, 704, 380, false},
    {"bar corner", {.radius = 22}, 300, 88, 0, 0, false},
    {"bar corner arc", {.radius = 22}, 300, 88, 5, 5, false},
    {"bar inside the arc", {.radius = 22}, 300, 88, 6, 6, true},
    {"bar top edge", {.radius = 22}, 300, 88, 22, 0, true},
    {"bar left edge", {.radius = 22}, 300, 88, 0, 22, true},
    {"bar bottom right corner", {.radius = 22}, 300, 88, 299, 87, false},
    {"bar bottom right arc", {.radius = 22}, 300, 88, 292, 80, true},
    {"card margin", {.radius = 16, .inset = 1}, 392, 108, 100, 0, false},
    {"card top edge", {.radius = 16, .inset = 1}, 392, 108, 100, 1, true},
    {"card right margin", {.radius = 16, .inset = 1}, 392, 108, 391, 54, false},
    {"notice margin", {.radius = 18, .inset = 6}, 400, 190, 200, 5, false},
    {"notice top edge", {.radius = 18, .inset = 6}, 400, 190, 200, 6, true},
    {"square corners", {.radius = 0}, 10, 10, 0, 0, true},
    {"radius beyond half the height", {.radius = 99}, 40, 20, 0, 10, true},
    {"radius beyond half the height, corner", {.radius = 99}, 40, 20, 1, 1, false},
    {"outside the window", {.radius = 0}, 10, 10, 10, 5, false},
};

// Runs once for each row of kPixels, so a wrong pixel fails under its own name.
class OutlinePixel : public testing::TestWithParam<PixelCase> {};

// The expected values follow from pixel centres. For the bar, the corner arc has its centre at
// (22, 22): pixel (5, 5) is 16.5 * sqrt 2 = 23.3 away and outside the radius of 22, while (6, 6)
// is 15.5 * sqrt 2 = 21.9 away and inside. A radius of 99 in a 40 by 20 window acts as 10, half
// the height.
TEST_P(OutlinePixel, LiesInsideOrOutsideAsTheOutlineRuns) {
  const PixelCase& c = GetParam();
  EXPECT_EQ(shell::outline_contains(c.outline, c.width, c.height, c.x, c.y), c.inside);
}

INSTANTIATE_TEST_SUITE_P(Windows, OutlinePixel, testing::ValuesIn(kPixels),
                         [](const testing::TestParamInfo<PixelCase>& info) {
                           std::string name;
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "ring corner" becomes "ring_corner". Names must also stay distinct
                           // after this change, or the suite has duplicate tests.
                           for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                           return name;
                         });

// A whole outline with its window size; there is no expected result, as outline_contains supplies
// it pixel by pixel.
struct ShapeCase {
  const char* name;
  WindowOutline outline;
  int width;
  int height;
};

// The odd sizes have a middle row or column of their own, where rounding could break the symmetry.
// In the last row an inset of 6 on both sides takes 12 from a width of 10, so no pixel is left and
// no span may appear.
const ShapeCase kShapes[] = {
    {"ring", {kCircle}, 760, 760},
    {"halo", {kCircle, 0, 56}, 760, 760},
    {"odd circle", {kCircle}, 31, 17},
    {"bar", {.radius = 22}, 300, 88},
    {"pin", {.radius = 12}, 121, 80},
    {"notice", {.radius = 18, .inset = 6}, 400, 190},
    {"nothing left inside", {.radius = 4, .inset = 6}, 10, 10},
};

class OutlineSpans : public testing::TestWithParam<ShapeCase> {};

// The spans are the shape the window gets: exactly the pixels inside, each once, and symmetric
// as the outlines are.
TEST_P(OutlineSpans, CoverExactlyThePixelsInside) {
  const ShapeCase& c = GetParam();
  // Counts instead of flags, so that two overlapping spans show up as 2.
  std::vector<int> covered(static_cast<std::size_t>(c.width * c.height), 0);
  for (const shell::PixelSpan& span : shell::outline_spans(c.outline, c.width, c.height)) {
    for (int y = span.y; y < span.y + span.height; ++y) {
      for (int x = span.x; x < span.x + span.width; ++x) {
        // This has to come before the count: ASSERT leaves the test, so a span that runs outside
        // the window never writes beyond the vector.
        ASSERT_TRUE(x >= 0 && x < c.width && y >= 0 && y < c.height) << x << "," << y;
        ++covered[static_cast<std::size_t>(y * c.width + x)];
      }
    }
  }
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      bool inside = shell::outline_contains(c.outline, c.width, c.height, x, y);
      ASSERT_EQ(covered[static_cast<std::size_t>(y * c.width + x)], inside ? 1 : 0) << x << "," << y;
      // Column x mirrors to width - 1 - x, so in a window 760 wide column 0 is paired with 759.
      // The next check does the same for rows.
      ASSERT_EQ(inside, shell::outline_contains(c.outline, c.width, c.height, c.width - 1 - x, y)) << x << "," << y;
      ASSERT_EQ(inside, shell::outline_contains(c.outline, c.width, c.height, x, c.height - 1 - y)) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, OutlineSpans, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                           std::string name;
                           // The same naming rule as for the pixel cases applies here.
                           for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                           return name;
                         });

TEST(OutlineSpans, RowsOfEqualWidthMergeIntoOneSpan) {
  // An inset of 2 leaves columns 2 to 7 and rows 2 to 5 of the 10 by 8 window. The four rows are
  // equally wide, so they must come back as one span of 6 by 4 at (2, 2), not as four spans of
  // height 1.
  auto spans = shell::outline_spans(WindowOutline{.radius = 0, .inset = 2}, 10, 8);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0], (shell::PixelSpan{2, 2, 6, 4}));
}

}  // namespace
