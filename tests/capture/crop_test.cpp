/*
 * Runs capture::crop_rectangle() over a table of selections and image sizes, and checks the pixel
 * rectangle or the refusal that comes back. One parameterised test body reads each row, so a new
 * case needs only a new row.
 */
#include "capture/crop.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct CropCase {
  // Becomes the last part of the test's name, so it must be unique and keep to ASCII letters and
  // digits.
  const char* name;
  // Left, top, width and height as fractions of the image; values below 0 or above 1 are valid
  // input.
  capture::NormalizedRect selection;
  std::uint32_t width;
  std::uint32_t height;
  // left, top, width, height; none for errNoSelection
  std::optional<capture::PixelRect> expected;
};

class CropRectangle : public testing::TestWithParam<CropCase> {};

TEST_P(CropRectangle, CoversThePixelsOfTheSelection) {
  const CropCase& c = GetParam();
  auto area = capture::crop_rectangle(c.selection, c.width, c.height);
  if (!c.expected) {
    ASSERT_FALSE(area);
    EXPECT_EQ(area.error().message, "errNoSelection");
    // The checks below dereference c.expected, which is empty here.
    return;
  }
  ASSERT_TRUE(area) << area.error().message;
  EXPECT_EQ(area->left, c.expected->left);
  EXPECT_EQ(area->top, c.expected->top);
  EXPECT_EQ(area->width, c.expected->width);
  EXPECT_EQ(area->height, c.expected->height);
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// "Quarter" shows the scaling: 0.25 * 1920 = 480, 0.5 * 1080 = 540, 0.5 * 1920 = 960, 0.25 * 1080
// = 270. A side under 2 pixels is refused, but that minimum applies before the cut at the image
// edge: 5 pixels starting at 99 of 100 pass it and come back 1 wide.
INSTANTIATE_TEST_SUITE_P(
    Cases, CropRectangle,
    testing::Values(
        CropCase{"WholeImage", {0, 0, 1, 1}, 1920, 1080, capture::PixelRect{0, 0, 1920, 1080}},
        CropCase{"Quarter", {0.25, 0.5, 0.5, 0.25}, 1920, 1080, capture::PixelRect{480, 540, 960, 270}},
        CropCase{"OnePixelWideIsRefused", {0.5, 0.5, 1.0 / 100, 0.5}, 100, 100, std::nullopt},
        CropCase{"OnePixelHighIsRefused", {0.5, 0.5, 0.5, 1.0 / 100}, 100, 100, std::nullopt},
        CropCase{"TwoPixelsAreEnough", {0.5, 0.5, 2.0 / 100, 2.0 / 100}, 100, 100, capture::PixelRect{50, 50, 2, 2}},
        CropCase{"NegativeStartAndOversizeAreClamped", {-0.5, 0, 2, 2}, 640, 480, capture::PixelRect{0, 0, 640, 480}},
        CropCase{"CutAtTheRightEdgeAfterTheMinimum",
                 {99.0 / 100, 0, 5.0 / 100, 0.5},
                 100,
                 100,
                 capture::PixelRect{99, 0, 1, 50}},
        CropCase{"CutAtTheBottomEdge", {0, 0.9, 0.5, 0.5}, 100, 100, capture::PixelRect{0, 90, 50, 10}},
        CropCase{"StartAtTheRightEdgeIsRefused", {1, 0, 0.5, 0.5}, 100, 100, std::nullopt},
        CropCase{"StartAtTheBottomEdgeIsRefused", {0, 1, 0.5, 0.5}, 100, 100, std::nullopt},
        // 0.5 pixel rounds up, 2.5 pixels to 3: halves go away from zero.
        CropCase{"HalvesRoundAwayFromZero", {0.5 / 8, 2.5 / 8, 2.5 / 8, 3.5 / 8}, 8, 8, capture::PixelRect{1, 3, 3, 4}},
        CropCase{"JustBelowAHalfRoundsDown", {0.49 / 10, 0, 2.49 / 10, 1}, 10, 10, capture::PixelRect{0, 0, 2, 10}},
        CropCase{"InfiniteSizeSaturates", {0, 0, kInfinity, kInfinity}, 30, 20, capture::PixelRect{0, 0, 30, 20}},
        CropCase{"NegativeSizeIsNoSelection", {0.5, 0.5, -1, -1}, 100, 100, std::nullopt},
        CropCase{"EmptyImage", {0, 0, 1, 1}, 0, 0, std::nullopt}),
    [](const testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

}  // namespace
