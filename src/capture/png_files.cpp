#include "capture/png_files.hpp"

#include "core/image_library.hpp"

namespace capture {

core::Expected<void> write_png(const vips::VImage& image, int fd, int compression) {
  core::ensure_image_library();
  try {
    auto target = vips::VTarget::new_to_descriptor(fd);
    // The "sub" filter alone: screen pictures are mostly flat runs and gradients, which it turns into
    // zeros at a fraction of the cost of trying every filter on each row. Stored (uncompressed)
    // data gains nothing from a filter.
    auto filter = compression == 0 ? VIPS_FOREIGN_PNG_FILTER_NONE : VIPS_FOREIGN_PNG_FILTER_SUB;
    image.pngsave_target(target, vips::VImage::option()->set("compression", compression)->set("filter", filter));
    return {};
  } catch (const vips::VError& error) {
    return core::fail(core::image_error_text(error));
  }
}

core::Expected<ImageSize> read_png_size(const std::filesystem::path& path) {
  try {
    vips::VImage image = core::open_image_file(path, core::SourceFormat::png);
    return ImageSize{static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height())};
  } catch (const vips::VError& error) {
    return core::fail(core::image_error_text(error));
  }
}

core::Expected<vips::VImage> read_png(const std::filesystem::path& path) {
  try {
    return core::open_image_file(path, core::SourceFormat::png, VIPS_ACCESS_RANDOM).copy_memory();
  } catch (const vips::VError& error) {
    return core::fail(core::image_error_text(error));
  }
}

}  // namespace capture
