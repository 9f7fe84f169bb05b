/*
 * Checks the pure calculations behind a recording: turning a selected fraction of a monitor into
 * whole desktop pixels, building ffmpeg's argument list from that area, and naming the file.
 * Nothing is started or written. The area comes out with even sides of at least 2 pixels, which
 * yuv420p video needs, and lies inside its monitor.
 */
#include "recording/recording_area.hpp"

#include <gtest/gtest.h>

namespace {

using recording::MonitorArea;
using recording::RecordingArea;

// The rectangle is in fractions of the monitor, the result in desktop pixels. A monitor at -1920
// and 1920 wide turns x 0.25 into -1920 + 480 = -1440.
struct AreaCase {
  const char* name;
  capture::NormalizedRect rect;
  MonitorArea monitor;
  RecordingArea expected;
};

class Area : public testing::TestWithParam<AreaCase> {};

TEST_P(Area, IsEvenAndInsideTheMonitor) {
  const AreaCase& c = GetParam();
  // A fifth of 1365 by 768 is 273 by 153.6, which becomes 272 by 154: round first, then drop to
  // even.
  EXPECT_EQ(recording::recording_area(c.rect, c.monitor), c.expected);
}

// Limits apply before sizes. In the row with y 2 and height -1, these become 1 and 0; the height
// is raised to 2, and the top moves from 1080 up to 1078 to fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Area,
    testing::Values(
        AreaCase{"LowerMiddle", {0.25, 0.5, 0.5, 0.25}, {0, 0, 1280, 720}, {320, 360, 640, 180}},
        AreaCase{"MonitorLeftOfThePrimary", {0.25, 0.5, 0.5, 0.25}, {-1920, 0, 1920, 1080}, {-1440, 540, 960, 270}},
        AreaCase{"ZeroRectIsTwoByTwoAtTheOrigin", {0, 0, 0, 0}, {1920, 0, 1920, 1080}, {1920, 0, 2, 2}},
        AreaCase{"OddSizeRoundsDownToEven", {0, 0, 0.2, 0.2}, {0, 0, 1365, 768}, {0, 0, 272, 154}},
        AreaCase{"HalfPixelsRoundAwayFromZero", {0.5, 0.5, 0.5, 0.5}, {0, 0, 1365, 767}, {683, 384, 682, 382}},
        AreaCase{"PastTheRightEdgeIsCut", {0.5, 0, 1.7, 1}, {0, 0, 1920, 1080}, {960, 0, 960, 1080}},
        AreaCase{"FractionsOutsideZeroToOneAreLimited", {-0.5, 2, 3, -1}, {0, 0, 1920, 1080}, {0, 1078, 1920, 2}},
        AreaCase{"WholeOddMonitorDropsItsLastColumn", {0, 0, 1, 1}, {100, 50, 1365, 767}, {100, 50, 1364, 766}},
        AreaCase{"FarEdgeSliverMovesInwards", {1, 1, 0, 0}, {0, 0, 1280, 720}, {1278, 718, 2, 2}}),
    [](const testing::TestParamInfo<AreaCase>& info) { return std::string(info.param.name); });

TEST(FfmpegArguments, FrameRateFollowsTheInputFormatOnlyWhenChosen) {
  RecordingArea area{320, 360, 640, 180};
  // These arguments are the same with and without a frame rate, so both expected lists end in
  // them.
  const std::vector<std::string> tail{"-video_size", "640x180",  "-i",       ":7+320,360", "-c:v",    "libx264",
                                      "-preset",     "veryfast", "-pix_fmt", "yuv420p",    "/v/a.mp4"};
  auto without = recording::ffmpeg_arguments(area, {.audio = true, .fps = std::nullopt}, ":7", "/v/a.mp4");
  std::vector<std::string> expected{"-y", "-f", "x11grab"};
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(without, expected);
  EXPECT_EQ(recording::ffmpeg_arguments(area, {.audio = false, .fps = std::nullopt}, ":7", "/v/a.mp4"), without);

  auto with = recording::ffmpeg_arguments(area, {.audio = false, .fps = 30}, ":7", "/v/a.mp4");
  // ffmpeg applies options to the next file named, so -framerate must stand before -i to affect
  // the grab.
  expected = {"-y", "-f", "x11grab", "-framerate", "30"};
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(with, expected);
}

TEST(FfmpegArguments, NegativeOffsetsKeepTheirSign) {
  auto arguments = recording::ffmpeg_arguments({-1440, -20, 960, 270}, {}, ":0.0", "/v/a.mp4");
  // Without a frame rate the input is the seventh argument. The "+" is a fixed separator, so a
  // negative x gives "+-".
  EXPECT_EQ(arguments[6], ":0.0+-1440,-20");
}

TEST(RecordingFileName, IsTheLocalTimeInTheName) {
  // The time is passed in as text, and only the prefix and the extension are added.
  EXPECT_EQ(recording::recording_file_name("2025-03-07 14.05.09"), "Kelto Recording 2025-03-07 14.05.09.mp4");
}

}  // namespace
