/*
 * Checks how animated GIFs are shortened, scaled and encoded. Sources are generated in a temporary
 * directory or built as frames in memory, converted, and read back with libvips to count frames
 * and delays. Collecting applies the frame and time limits, sizing caps the width, and encoding
 * drops trailing frames until the bytes fit. Frames are always cut from the end, so the result is
 * a leading run of the source.
 */
#include "files/gif_frames.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "files/image_conversion.hpp"
#include "image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace files {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

struct WrittenGif {
  int width;
  int height;
  int frames;
  std::vector<int> delays;
};

int frames_in(const std::string& gif) {
  VipsBlob* blob = vips_blob_new(nullptr, gif.data(), gif.size());
  // n = -1 loads all frames stacked in one tall image, so the frame count is the total height
  // divided by the page height. Without that field the picture is a single frame.
  VImage all = VImage::gifload_buffer(blob, VImage::option()->set("n", -1));
  vips_area_unref(VIPS_AREA(blob));
  return all.height() / (all.get_typeof("page-height") != 0 ? all.get_int("page-height") : all.height());
}

WrittenGif read_gif(const fs::path& path) {
  VImage all = VImage::gifload(path.c_str(), VImage::option()->set("n", -1));
  int page = all.get_typeof("page-height") != 0 ? all.get_int("page-height") : all.height();
  // The delays are in milliseconds, one for each frame.
  return {all.width(), page, all.height() / page, all.get_array_int("delay")};
}

struct FrameCase {
  std::string label;
  int frames;
  int delay;
  int kept;
};

class AnimatedGifLimits : public testing::TestWithParam<FrameCase> {};

TEST_P(AnimatedGifLimits, KeepTheLeadingFramesWithinFrameCountAndTime) {
  const FrameCase& row = GetParam();
  test::TempDir dir;
  test::write_animated_gif(dir.path() / "anim.gif", 8, 4, std::vector<int>(row.frames, row.delay));
  auto written = convert_image(dir.path() / "anim.gif", "gif", std::nullopt);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // The source already holds "anim.gif" in that folder, so the output takes the next free name.
  EXPECT_EQ(*written, dir.path() / "anim 2.gif");
  WrittenGif gif = read_gif(*written);
  EXPECT_EQ(gif.frames, row.kept);
  EXPECT_EQ(gif.delays, std::vector<int>(row.kept, row.delay));
}

// 300 frames of 40 ms last only 12 s, so the count limit of 180 decides. 100 frames of 200 ms last
// 20 s, and 15,000 / 200 leaves 75. Twelve frames of 100 ms meet neither limit.
INSTANTIATE_TEST_SUITE_P(Limits, AnimatedGifLimits,
                         testing::Values(FrameCase{"AtMost180Frames", 300, 40, 180},
                                         FrameCase{"AtMost15Seconds", 100, 200, 75},
                                         FrameCase{"ShortOnesAllStay", 12, 100, 12}),
                         [](const auto& info) { return info.param.label; });

TEST(AnimatedGif, ALongFrameCountsFifteenSeconds) {
  test::TempDir dir;
  // The first delay is cut from 20,000 to 15,000 ms and uses up the whole time, so the two short
  // frames after it are dropped.
  test::write_animated_gif(dir.path() / "slow.gif", 8, 4, {20000, 10, 10});
  auto collected = collect_gif_frames(dir.path() / "slow.gif");
  ASSERT_TRUE(collected.has_value()) << collected.error().message;
  ASSERT_EQ(collected->frames.size(), 1u);
  EXPECT_EQ(collected->frames[0].delay_ms, 15000);
}

TEST(AnimatedGif, IsAtMost480PixelsWide) {
  test::TempDir dir;
  test::write_animated_gif(dir.path() / "wide.gif", 1000, 500, {50, 50, 50});
  // A picture narrower than 480 keeps its size; nothing is enlarged.
  test::write_animated_gif(dir.path() / "narrow.gif", 300, 77, {50, 50});
  auto wide = convert_image(dir.path() / "wide.gif", "gif", dir.path() / "out");
  auto narrow = convert_image(dir.path() / "narrow.gif", "gif", dir.path() / "out");
  ASSERT_TRUE(wide.has_value() && narrow.has_value());
  WrittenGif a = read_gif(*wide);
  EXPECT_EQ(std::make_tuple(a.width, a.height, a.frames), std::make_tuple(480, 240, 3));
  WrittenGif b = read_gif(*narrow);
  EXPECT_EQ(std::make_tuple(b.width, b.height, b.frames), std::make_tuple(300, 77, 2));
  // Scaling 5000 × 1 to a width of 480 gives a height of about 0.1, which is raised to 1 because
  // an image can't have zero rows.
  EXPECT_EQ(gif_output_size(5000, 1), std::make_pair(480, 1));
}

TEST(AnimatedGif, AStillPictureBecomesOneFrame) {
  test::TempDir dir;
  test::write_image(test::noise_image(600, 300), dir.path() / "photo.png");
  auto written = convert_image(dir.path() / "photo.png", "gif", std::nullopt);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  WrittenGif gif = read_gif(*written);
  EXPECT_EQ(std::make_tuple(gif.width, gif.height, gif.frames), std::make_tuple(480, 240, 1));
  // A still picture has one frame with delay 0, and the width limit applies to it as well: 600 ×
  // 300 becomes 480 × 240.
  EXPECT_EQ(gif.delays, std::vector<int>{0});
}

TEST(AnimatedGif, TooManyBytesKeepsTheLongestLeadingRunThatFits) {
  std::vector<GifFrame> noise;
  // Noise makes the frames costly to compress, so the size grows clearly with each one.
  for (int i = 0; i < 9; ++i) noise.push_back({test::noise_image(64, 64, 4), 40});
  auto one = encode_gif_frames(noise, 1, 64, 64);
  ASSERT_TRUE(one.has_value()) << one.error().message;
  std::size_t cap = one->size() * 4 + one->size() / 2;  // room for about four frames

  auto capped = encode_gif_within(noise, 64, 64, 0, cap);
  ASSERT_TRUE(capped.has_value()) << capped.error().message;
  EXPECT_LE(capped->size(), cap);
  int kept = frames_in(*capped);
  EXPECT_GE(kept, 2);
  EXPECT_LT(kept, 9);
  // One more frame would pass the cap, so the kept run is the longest that fits and not merely a
  // short one.
  EXPECT_GT(encode_gif_frames(noise, kept + 1, 64, 64)->size(), cap);

  // Not even one frame fits: the first frame alone.
  auto tiny = encode_gif_within(noise, 64, 64, 0, 10);
  ASSERT_TRUE(tiny.has_value());
  // The single frame is returned although it is larger than the 10 byte cap, so callers can't take
  // the cap as a guarantee.
  EXPECT_EQ(*tiny, *one);
  // A semicolon is the GIF trailer byte, so the file is complete and not cut at the cap.
  EXPECT_EQ(tiny->back(), ';');
}

TEST(AnimatedGif, FramesOfAnotherSizeAreResized) {
  // Asking for 5 frames when two are given encodes just those two. The 90 × 40 frame is fitted to
  // the 30 × 10 canvas.
  auto bytes = encode_gif_frames({{test::noise_image(30, 10, 4), 0}, {test::noise_image(90, 40, 4), 0}}, 5, 30, 10);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
  EXPECT_EQ(frames_in(*bytes), 2);
  VipsBlob* blob = vips_blob_new(nullptr, bytes->data(), bytes->size());
  EXPECT_EQ(VImage::gifload_buffer(blob).width(), 30);
  vips_area_unref(VIPS_AREA(blob));
}

TEST(AnimatedGif, ANonGifSourceIsNoAnimation) {
  test::TempDir dir;
  test::write_image(test::noise_image(8, 8), dir.path() / "a.png");
  // A readable PNG still gives an error here, so callers must handle still pictures separately.
  EXPECT_FALSE(collect_gif_frames(dir.path() / "a.png").has_value());
}

}  // namespace
}  // namespace files
