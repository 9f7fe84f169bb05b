/*
 * Turns an image file into the bounded JPEG that a pin shows, and works out the size and position
 * of the pin's window. Preparing checks the pixel count, decodes, fits, flattens and encodes;
 * libvips exceptions caught along the way become error values. The geometry functions are plain
 * arithmetic without shared state: a factor gives a logical size, and the size with a monitor's
 * scale gives a physical corner.
 */
#include "pins/pinned_image.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vips/vips8>

#include "core/encoding.hpp"
#include "core/image_library.hpp"
#include "core/path_text.hpp"

namespace pins {
namespace {

using vips::VImage;

constexpr double kBox = 1040;
constexpr int kJpegQuality = 82;
constexpr double kBaseSide = 520;
constexpr double kMinWidth = 160;
constexpr double kMinHeight = 100;

std::uint32_t at_least_one(std::uint32_t value) { return value == 0 ? 1 : value; }

// Converting NaN or an out-of-range double to an integer is undefined, so NaN becomes 0 and the
// rest is clamped before the cast.
std::int32_t clamp_i32(double value) {
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);
  rounded = std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                       static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  return static_cast<std::int32_t>(rounded);
}

// Places one side of the window, in physical pixels. Logical 520 at scale 2 is 1040; centred on
// 100 it would start at -420 and is moved to 0, and centred on 1900 on a 1920 wide monitor it
// starts at 1920 - 1040 = 880. The early return also keeps the clamp's lower bound from exceeding
// its upper one.
double axis(double logical, double scale, double centre, double origin, double extent) {
  double physical = logical * scale;
  if (physical >= extent) return origin;
  return std::clamp(centre - physical / 2, origin, origin + extent - physical);
}

// The file's extension alone picks the format; a missing or unknown one is refused before the file
// is opened.
core::Expected<VImage> open_by_extension(const std::filesystem::path& path) {
  auto format = core::format_for_extension(core::extension_text(path).value_or(""));
  if (!format) return core::fail("Could not read image: the image format is not supported");
  try {
    return core::open_image_file(path, *format, VIPS_ACCESS_RANDOM);
  } catch (const vips::VError& error) {
    return core::fail("Could not read image: " + core::image_error_text(error));
  }
}

}  // namespace

core::Expected<PinnedImage> prepare_pinned_image(const std::filesystem::path& path) {
  // The header alone first: an oversized image is refused before its pixels are allocated.
  auto header = open_by_extension(path);
  if (!header) return std::unexpected(header.error());
  // Both sides are widened before multiplying: 50000 x 50000 is 2.5 billion, more than a 32-bit
  // int holds.
  std::uint64_t pixels = static_cast<std::uint64_t>(header->width()) * static_cast<std::uint64_t>(header->height());
  if (pixels > kPinPixelLimit) return core::fail("This image is too large to pin safely.");

  auto source = open_by_extension(path);
  if (!source) return std::unexpected(source.error());
  VImage image;
  try {
    // libvips works lazily; copying to memory forces the decoding here, so a damaged file is
    // reported as unreadable and not as a failure to prepare the pin.
    image = source->copy_memory();
  } catch (const vips::VError& error) {
    return core::fail("Could not read image: " + core::image_error_text(error));
  }
  std::string jpeg;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  try {
    double w = image.width();
    double h = image.height();
    // The tighter side decides: 4000 x 3000 gives min(0.26, 0.347) = 0.26 and so 1040 x 780. For
    // 5000 x 1 the height rounds to 0, which the lower bound below raises to 1.
    double r = std::min(kBox / w, kBox / h);
    width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(w * r)));
    height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(h * r)));
    // Box averages where the picture shrinks, blends by position where it grows.
    image = image.resize(width / w, VImage::option()->set("vscale", height / h)->set("kernel", VIPS_KERNEL_LINEAR));
    // The resize rounds its output size by itself. Any difference is cropped or filled with edge
    // pixels, so that the JPEG has exactly the width and height reported with it.
    if (image.width() != static_cast<int>(width) || image.height() != static_cast<int>(height)) {
      image = image.embed(0, 0, static_cast<int>(width), static_cast<int>(height),
                          VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    // JPEG stores no transparency, so it has to be blended away before saving.
    if (core::has_alpha(image)) image = image.flatten(VImage::option()->set("background", 255.0));
    image = core::to_srgb8(image);
    void* buffer = nullptr;
    size_t size = 0;
    // Saving runs the pending resize and conversions, so their errors surface here too. The buffer
    // is allocated by libvips and belongs to the caller: it is copied, then freed with g_free.
    image.write_to_buffer(".jpg", &buffer, &size, VImage::option()->set("Q", kJpegQuality)->set("strip", true));
    jpeg.assign(static_cast<const char*>(buffer), size);
    g_free(buffer);
  } catch (const vips::VError& error) {
    return core::fail("Could not prepare the pinned image: " + core::image_error_text(error));
  }
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size());
  return PinnedImage{.id = 0,
                     .path = path.string(),
                     .data_url = "data:image/jpeg;base64," + core::base64_encode(bytes),
                     .width = width,
                     .height = height};
}

WindowCorner clamp_window_to_monitor(core::Size logical, double scale, core::Point centre,
                                     const core::Monitor& monitor) {
  return {clamp_i32(axis(logical.width, scale, centre.x, monitor.x, monitor.width)),
          clamp_i32(axis(logical.height, scale, centre.y, monitor.y, monitor.height))};
}

// Each side has its own minimum, so the window may not keep the picture's proportions: 1040 x 20
// at 0.5 gives 520 x 10, raised to 520 x 100.
core::Size pin_window_size(std::uint32_t width, std::uint32_t height, double factor) {
  return {std::max(at_least_one(width) * factor, kMinWidth), std::max(at_least_one(height) * factor, kMinHeight)};
}

// A longer side of 1040 gives 0.5, one of 400 gives 1, as a small picture is not enlarged.
// Counting a zero side as 1 avoids dividing by zero.
double base_pin_factor(std::uint32_t width, std::uint32_t height) {
  return std::min(1.0, kBaseSide / std::max(at_least_one(width), at_least_one(height)));
}

}  // namespace pins
