#include "files/image_conversion.hpp"

#include <unistd.h>

#include <cerrno>

#include "core/file_io.hpp"
#include "core/image_library.hpp"
#include "core/output_naming.hpp"
#include "core/path_text.hpp"
#include "files/image_codecs.hpp"
#include "files/magick.hpp"

namespace files {

namespace fs = std::filesystem;
using vips::VImage;

namespace {

constexpr std::uint8_t kConversionQuality = 92;

std::optional<VImage> open_by_extension(const fs::path& source, VipsAccess access) {
  auto format = core::format_for_extension(core::extension_text(source).value_or(""));
  if (!format) return std::nullopt;
  try {
    return core::open_image_file(source, *format, access);
  } catch (const vips::VError& error) {
    core::image_error_text(error);
    return std::nullopt;
  }
}

core::Expected<void> write_bytes(core::AsideOutput& output, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(output.file().get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::fail(core::write_error_message(output.intended_path().string(), errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The frames to write: the source's animation within the limits, else the source as one still
// frame. Both are resized to the written size and decoded here, once, since the size cap may
// encode them several times.
core::Expected<std::string> animated_gif(const fs::path& source, const GifLimits& limits) {
  std::vector<GifFrame> frames;
  int width = 0;
  int height = 0;
  int loop = 0;
  if (auto collected = collect_gif_frames(source, limits)) {
    std::tie(width, height) = gif_output_size(collected->width, collected->height, limits);
    loop = collected->loop;
    auto sized = sized_gif_frames(collected->frames, width, height);
    if (sized) frames = std::move(*sized);
  }
  if (frames.empty()) {
    VImage still;
    try {
      auto format = core::format_for_extension(core::extension_text(source).value_or(""));
      if (!format) return core::fail("Could not read image: unsupported format");
      still = core::open_image_file(source, *format, VIPS_ACCESS_RANDOM);
      std::tie(width, height) = gif_output_size(still.width(), still.height(), limits);
      loop = 0;
      auto sized = sized_gif_frames({GifFrame{still, 0}}, width, height);
      if (!sized) return core::fail("Could not read image: " + sized.error().message);
      frames = std::move(*sized);
    } catch (const vips::VError& error) {
      return core::fail("Could not read image: " + core::image_error_text(error));
    }
  }
  return encode_gif_within(frames, width, height, loop, limits.max_bytes);
}

}  // namespace

core::Expected<fs::path> convert_image(const fs::path& source, std::string_view target,
                                       const std::optional<fs::path>& folder, const ConversionSetup& setup) {
  core::ensure_image_library();
  if (auto empty = refuse_empty_image(source); !empty) return std::unexpected(empty.error());
  core::ImageTarget written = core::normalized_image_ext(target);
  // Written aside and moved into its free name when whole, so that neither a failure nor a kill
  // leaves an empty or half-written file under the result's name.
  auto created = core::AsideOutput::create(source, folder, "", written.extension);
  if (!created) return std::unexpected(created.error());
  core::AsideOutput& output = *created;

  if (auto image = open_by_extension(source, VIPS_ACCESS_SEQUENTIAL)) {
    // PNG, JPEG and TIFF stream line by line from a PNG, JPEG or TIFF; every other pair holds
    // the whole image, which is capped before it is decoded.
    auto format = core::format_for_extension(core::extension_text(source).value_or(""));
    if (!format || !streams_between(*format, written.format)) {
      if (auto fits = refuse_too_many_pixels(*image, source); !fits) return std::unexpected(fits.error());
    }
    if (written.format == core::ImageCodec::gif) {
      auto bytes = animated_gif(source, setup.gif_limits);
      if (!bytes) return std::unexpected(bytes.error());
      if (auto done = write_bytes(output, *bytes); !done) return std::unexpected(done.error());
      return output.publish();
    }
    auto saved = save_image(*image, output, written.format, {.jpeg_quality = kConversionQuality});
    if (saved) return output.publish();
    if (decodes_fully(source)) return std::unexpected(saved.error());
    output.reset();
  }

  if (written.format == core::ImageCodec::webp) {
    if (auto image = decode_through_magick(source, "kelto-image", *setup.tools)) {
      auto saved = save_image(*image, output, core::ImageCodec::webp, {.jpeg_quality = kConversionQuality});
      if (!saved) return std::unexpected(saved.error());
      return output.publish();
    }
  }

  auto converted = convert_with_magick(source, output.path(), written.extension, *setup.tools);
  if (!converted) return std::unexpected(converted.error());
  return output.publish();
}

}  // namespace files
