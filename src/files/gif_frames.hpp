#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <vips/vips8>

#include "core/error.hpp"

namespace files {

// The limits of the animated GIFs that conversions write.
struct GifLimits {
  int max_width = 480;
  int max_frame_delay_ms = 15'000;  // a longer frame counts this much
  int max_total_delay_ms = 15'000;  // frames past this running total are dropped
  std::size_t max_frames = 180;
  std::size_t max_bytes = 8'388'608;
};

// One full-canvas frame, 8-bit RGBA, shown at (0, 0).
struct GifFrame {
  vips::VImage image;
  int delay_ms = 0;
};

// The leading frames of an animated GIF within the frame and time limits, with their capped
// delays, and the logical screen size. Fails when the file is not a readable GIF, a frame taken
// does not decode, or no frame is taken.
struct GifFrames {
  std::vector<GifFrame> frames;
  int width = 0;
  int height = 0;
  int loop = 0;  // the source's repeat count (0: for ever), kept in what is written
};
core::Expected<GifFrames> collect_gif_frames(const std::filesystem::path& source, const GifLimits& limits = {});

// The written size: at most `max_width` wide, the height scaled to match (at least 1).
std::pair<int, int> gif_output_size(int width, int height, const GifLimits& limits = {});

// The frames resized to width × height (Lanczos3), as 8-bit RGBA decoded into memory: ready for
// the several encodes the size cap may need. Fails when a frame does not decode.
core::Expected<std::vector<GifFrame>> sized_gif_frames(const std::vector<GifFrame>& frames, int width, int height);

// A complete GIF of the first `count` frames (all of them if there are fewer), each resized to
// width × height with Lanczos3 when its size differs. Error: "Could not write the GIF: {}".
core::Expected<std::string> encode_gif_frames(const std::vector<GifFrame>& frames, std::size_t count, int width,
                                              int height, int loop = 0);

// All frames when they fit in `max_bytes`, else the longest leading run that fits (found by
// halving), else the first frame alone even when it is larger.
core::Expected<std::string> encode_gif_within(const std::vector<GifFrame>& frames, int width, int height, int loop,
                                              std::size_t max_bytes);

}  // namespace files
