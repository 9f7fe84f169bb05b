/*
 * Takes an animated GIF apart into RGBA frames with delays and builds GIF bytes from them again
 * under a size cap. Frames travel through libvips as one tall strip, one page below the other,
 * with "page-height" marking where to cut. The usual path is collect_gif_frames, gif_output_size,
 * sized_gif_frames, then encode_gif_within, which calls encode_gif_frames with different frame
 * counts. Sizing first matters because the collected frames are still undecoded, and each encode
 * would otherwise repeat the decoding and resizing. Exceptions from libvips become error values
 * before they leave the collecting, sizing and encoding functions.
 */
#include "files/gif_frames.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/image_library.hpp"

namespace files {

using vips::VImage;

namespace {

// Lanczos3 to exactly width × height. Resampled with premultiplied alpha, so transparent pixels
// leave no dark fringe.
VImage resize_exactly(const VImage& image, int width, int height) {
  // Frames that sized_gif_frames has prepared leave here untouched, which keeps repeated encodes
  // cheap.
  if (image.width() == width && image.height() == height) return image;
  // The two axes scale separately, so the result fills the requested size even when its
  // proportions differ.
  double sx = static_cast<double>(width) / image.width();
  double sy = static_cast<double>(height) / image.height();
  VImage out = image.premultiply()
                   .resize(sx, VImage::option()->set("vscale", sy)->set("kernel", VIPS_KERNEL_LANCZOS3))
                   .unpremultiply()
                   .cast(VIPS_FORMAT_UCHAR);
  // Rounding inside the resize can leave a pixel more or less.
  if (out.width() > width || out.height() > height) {
    out = out.extract_area(0, 0, std::min(out.width(), width), std::min(out.height(), height));
  }
  if (out.width() < width || out.height() < height) {
    // Repeats the edge pixels into the gap, so that no blank line appears at the right or bottom.
    out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  }
  return out;
}

// Gives every page the same four bands, adding an opaque alpha of 255 where there is none, so the
// pages can be joined into one strip.
VImage to_rgba8(const VImage& image) {
  VImage rgb = core::to_srgb8(image);
  if (!core::has_alpha(rgb)) rgb = rgb.bandjoin_const({255});
  return rgb.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Takes over the caller's reference to the blob: the bytes are copied out before the reference is
// dropped.
std::string blob_text(VipsBlob* blob) {
  std::size_t length = 0;
  const void* data = vips_blob_get(blob, &length);
  std::string bytes(static_cast<const char*>(data), length);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

}  // namespace

core::Expected<GifFrames> collect_gif_frames(const std::filesystem::path& source, const GifLimits& limits) {
  core::ensure_image_library();
  try {
    core::require_image_content(source, core::SourceFormat::gif);
    // "n" of -1 loads all pages as one strip. Sequential access means the pixels are to be read
    // from top to bottom.
    VImage all = VImage::gifload(
        source.c_str(),
        VImage::option()->set("n", -1)->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR));
    // Without the field the whole image counts as one page. A strip 300 high with a page height of
    // 100 gives 3 pages.
    int page_height = all.get_typeof("page-height") != 0 ? all.get_int("page-height") : all.height();
    if (page_height <= 0 || all.height() % page_height != 0) return core::fail("the GIF has no frames");
    int pages = all.height() / page_height;
    std::vector<int> delays;
    if (all.get_typeof("delay") != 0) delays = all.get_array_int("delay");
    // A short delay list is padded with 0 and a long one is cut, so the loop can index it by page.
    delays.resize(static_cast<std::size_t>(pages), 0);

    GifFrames out;
    out.width = all.width();
    out.height = page_height;
    out.loop = all.get_typeof("loop") != 0 ? all.get_int("loop") : 0;
    long long total = 0;
    for (int i = 0; i < pages; ++i) {
      int delay = std::clamp(delays[static_cast<std::size_t>(i)], 0, limits.max_frame_delay_ms);
      total += delay;
      // Tested before the frame is added, so the frame that crosses the limit is left out. With
      // the default limits, delays of 6000, 6000 and 6000 reach 18000 at the third, and two frames
      // stay; a total of exactly 15000 is still accepted.
      if (total > limits.max_total_delay_ms || out.frames.size() >= limits.max_frames) break;
      out.frames.push_back({all.extract_area(0, i * page_height, all.width(), page_height), delay});
    }
    if (out.frames.empty()) return core::fail("no frame was taken");
    return out;
  } catch (const vips::VError& error) {
    return core::fail(core::image_error_text(error));
  }
}

std::pair<int, int> gif_output_size(int width, int height, const GifLimits& limits) {
  if (width > limits.max_width) {
    // 960 × 540 becomes 480 × 270 with the default width. A 1000 × 1 source would round to height
    // 0, which the clamp raises to 1.
    double scaled = std::round(static_cast<double>(height) * limits.max_width / width);
    return {limits.max_width, static_cast<int>(std::clamp(scaled, 1.0, double(std::numeric_limits<int>::max())))};
  }
  // Narrower images keep their size; nothing is enlarged.
  return {std::max(width, 1), std::max(height, 1)};
}

core::Expected<std::vector<GifFrame>> sized_gif_frames(const std::vector<GifFrame>& frames, int width, int height) {
  core::ensure_image_library();
  if (frames.empty()) return core::fail("there are no frames");
  try {
    std::vector<VImage> pages;
    for (const GifFrame& frame : frames) pages.push_back(to_rgba8(resize_exactly(frame.image, width, height)));
    // One image across stacks the pages downwards in frame order, the order a sequential source
    // needs.
    VImage strip = pages.size() == 1 ? pages.front() : VImage::arrayjoin(pages, VImage::option()->set("across", 1));
    // Decodes and resizes everything in a single pass. Decoding errors surface here, inside the
    // try block.
    strip = strip.copy_memory();
    std::vector<GifFrame> sized;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // Each frame is a window onto the shared strip in memory.
      sized.push_back({strip.extract_area(0, static_cast<int>(i) * height, width, height), frames[i].delay_ms});
    }
    return sized;
  } catch (const vips::VError& error) {
    return core::fail(core::image_error_text(error));
  }
}

core::Expected<std::string> encode_gif_frames(const std::vector<GifFrame>& frames, std::size_t count, int width,
                                              int height, int loop) {
  core::ensure_image_library();
  count = std::min(count, frames.size());
  if (count == 0) return core::fail("Could not write the GIF: there are no frames");
  try {
    std::vector<VImage> pages;
    std::vector<int> delays;
    for (std::size_t i = 0; i < count; ++i) {
      pages.push_back(to_rgba8(resize_exactly(frames[i].image, width, height)));
      delays.push_back(frames[i].delay_ms);
    }
    // The copy gives the strip its own header, so the fields set below do not alter an image that
    // others share.
    VImage strip =
        pages.size() == 1 ? pages.front().copy() : VImage::arrayjoin(pages, VImage::option()->set("across", 1)).copy();
    // Without this the writer would see one tall picture instead of separate frames.
    strip.set("page-height", height);
    strip.set("delay", delays);
    strip.set("loop", loop);
    return blob_text(strip.gifsave_buffer());
  } catch (const vips::VError& error) {
    return core::fail("Could not write the GIF: " + core::image_error_text(error));
  }
}

core::Expected<std::string> encode_gif_within(const std::vector<GifFrame>& frames, int width, int height, int loop,
                                              std::size_t max_bytes) {
  auto whole = encode_gif_frames(frames, frames.size(), width, height, loop);
  // Returns an error as well as a fitting result.
  if (!whole || whole->size() <= max_bytes) return whole;
  // The fallback when no longer run fits; it is returned without regard to the cap.
  auto best = encode_gif_frames(frames, 1, width, height, loop);
  if (!best || frames.size() == 1) return best;
  // Halving relies on more frames giving a larger file. The full count is already known not to
  // fit, so the search ends one below it. With 10 frames of which 6 fit, it tries 5 (fits), 7 (too
  // large) and 6 (fits), then stops with 6 in `best`.
  std::size_t low = 1;
  std::size_t high = frames.size() - 1;
  while (low <= high) {
    std::size_t middle = (low + high) / 2;
    auto attempt = encode_gif_frames(frames, middle, width, height, loop);
    if (!attempt) return attempt;
    if (attempt->size() <= max_bytes) {
      best = std::move(attempt);
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return best;
}

}  // namespace files
