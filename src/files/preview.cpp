/*
 * Builds a small PNG preview as a data URL. The checks run from cheap to costly: capped read,
 * format from the bytes, size from the header, and only then the decoding of pixels.
 */
#include "files/preview.hpp"

#include <cmath>

#include "core/encoding.hpp"
#include "core/file_io.hpp"
#include "core/image_library.hpp"
#include "core/page_keys.hpp"

namespace files {

using vips::VImage;

std::pair<int, int> fit_in_box(std::uint32_t width, std::uint32_t height, int box) {
  // The smaller ratio wins, so both sides fit: 1040x260 in a box of 520 gives min(0.5, 2) and
  // becomes 520x130.
  double factor = std::min(static_cast<double>(box) / width, static_cast<double>(box) / height);
  // A very thin picture would round to nothing: at 10000x1 the short side is 0.052 and is raised
  // to 1.
  auto side = [&](std::uint32_t length) { return std::max(1, static_cast<int>(std::round(length * factor))); };
  return {side(width), side(height)};
}

std::optional<Preview> make_preview(const std::filesystem::path& path) {
  auto bytes = core::read_file_capped(path, kPreviewReadCap, core::keys::image_too_large);
  if (!bytes) return std::nullopt;
  auto format = core::sniff_image_format(*bytes);
  if (!format) return std::nullopt;
  try {
    VImage header = core::open_image_buffer(*bytes, *format);
    auto width = static_cast<std::uint32_t>(header.width());
    auto height = static_cast<std::uint32_t>(header.height());
    if (width == 0 || height == 0) return std::nullopt;
    // Widened to 64 bits before multiplying, because the product of two 32-bit sides could wrap
    // and slip under the limit.
    if (static_cast<std::uint64_t>(width) * height > kPreviewMaxPixels) return std::nullopt;

    auto [box_width, box_height] = fit_in_box(width, height, kPreviewBox);
    // Shrink-on-load: a JPEG is decoded at 1/2, 1/4 or 1/8 of its size when that is enough.
    VipsBlob* blob = vips_blob_new(nullptr, bytes->data(), bytes->size());
    // Releases a blob reference on every way out, exceptions included. The input blob has no free
    // function and only borrows `bytes`, which must therefore outlive it.
    struct Unref {
      VipsBlob* blob;
      ~Unref() { vips_area_unref(VIPS_AREA(blob)); }
    } unref{blob};
    // VIPS_SIZE_FORCE takes both sides exactly as fit_in_box computed them. Without rotation the
    // preview keeps the orientation that the reported width and height describe.
    VImage thumbnail = VImage::thumbnail_buffer(blob, box_width,
                                                VImage::option()
                                                    ->set("height", box_height)
                                                    ->set("size", VIPS_SIZE_FORCE)
                                                    ->set("no_rotate", true)
                                                    ->set("fail_on", VIPS_FAIL_ON_ERROR));
    VipsBlob* png = thumbnail.pngsave_buffer(
        VImage::option()->set("strip", true)->set("compression", 4)->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL));
    Unref unref_png{png};
    std::size_t length = 0;
    const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(png, &length));
    return Preview{"data:image/png;base64," + core::base64_encode({data, length}), width, height};
  } catch (const vips::VError& error) {
    core::image_error_text(error);
    return std::nullopt;
  }
}

}  // namespace files
