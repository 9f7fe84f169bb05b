/*
 * Reads pictures into memory and writes them out through libvips, with ImageMagick as the second
 * way to read. Both save_image overloads meet in encode_into, which catches what encode throws and
 * names the path in the error. Reading checks for an empty file, then the pixel count in the
 * header, and only then decodes; decode_image_any turns to decode_through_magick when the library
 * has no decoder for the extension or fails. libvips works lazily, so opening a file reads little
 * more than its header, and a damaged picture shows up only when its pixels are pulled.
 */
#include "files/image_codecs.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/image_library.hpp"
#include "core/path_text.hpp"
#include "core/uuid.hpp"
#include "files/magick.hpp"

namespace files {

namespace fs = std::filesystem;
using vips::VImage;

namespace {

// The pixels alone: the encoders write the orientation (TIFF, WebP) whatever "strip" says, so
// every field of the source's metadata goes before encoding.
VImage pixels_only(const VImage& image) {
  // Removing fields from a copy leaves the caller's image as it was.
  VImage copy = image.copy();
  // The list of names is a separate allocation, so fields can be removed while walking it; it must
  // be freed with g_strfreev.
  gchar** names = vips_image_get_fields(copy.get_image());
  for (gchar** name = names; name && *name; ++name) {
    std::string_view field(*name);
    // These are prefixes: "exif-" covers the raw block and each parsed tag.
    for (std::string_view metadata : {"exif-", "xmp-data", "iptc-data", "icc-profile-data", "orientation",
                                      "png-comment-", "gif-comment", "jpeg-chroma-subsample"}) {
      if (field.starts_with(metadata)) {
        copy.remove(*name);
        break;
      }
    }
  }
  g_strfreev(names);
  return copy;
}

// A still picture: the frame layout and timing of an animation are dropped.
VImage without_animation(const VImage& image) {
  VImage copy = pixels_only(image);
  for (const char* name : {"page-height", "delay", "loop", "gif-delay", "gif-loop"}) {
    // A "page-height" left behind would let a writer that knows pages split the picture into
    // frames again.
    if (copy.get_typeof(name) != 0) copy.remove(name);
  }
  return copy;
}

// Compression 4 with the adaptive filter writes files as small as ImageMagick's default in about a
// third of its time; libvips' own default (6, no filter) writes far larger files.
vips::VOption* png_options(vips::VOption* options) {
  return options->set("compression", 4)->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL);
}

// Lossless. For lossless WebP "Q" is the effort spent on entropy coding; this pair is several
// times faster than libwebp's default (75, method 4) for the same size on photos.
vips::VOption* webp_options(vips::VOption* options) {
  return options->set("lossless", true)->set("effort", 2)->set("Q", 25);
}

// Throws vips::VError on failure, which encode_into relies on. The descriptor remains the caller's
// to close.
void encode(const VImage& image, int fd, core::ImageCodec format, const SaveOptions& options) {
  auto target = vips::VTarget::new_to_descriptor(fd);
  // A kept orientation tag would have viewers turn the written pixels once more.
  auto common = [] { return VImage::option()->set("strip", true); };
  switch (format) {
    case core::ImageCodec::png:
      // No conversion to sRGB here or for TIFF, which is what lets 16-bit and grey pixels through.
      without_animation(image).pngsave_target(target, png_options(common()));
      return;
    case core::ImageCodec::jpeg:
      // Baseline (not progressive), as every decoder reads.
      flatten_for_jpeg(pixels_only(image))
          .jpegsave_target(target, common()->set("Q", static_cast<int>(options.jpeg_quality))->set("interlace", false));
      return;
    case core::ImageCodec::webp:
      core::to_srgb8(without_animation(image)).webpsave_target(target, webp_options(common()));
      return;
    case core::ImageCodec::tiff:
      without_animation(image).tiffsave_target(target, common());
      return;
    case core::ImageCodec::gif:
      core::to_srgb8(without_animation(image)).gifsave_target(target, common());
      return;
    case core::ImageCodec::bmp: {
      // BMP goes through libvips' ImageMagick writer into a buffer, which is then written to the
      // descriptor by hand.
      VipsBlob* blob = core::to_srgb8(without_animation(image)).magicksave_buffer(common()->set("format", "bmp"));
      // Releases the blob on the normal return and also when the throw below leaves the block.
      struct Unref {
        VipsBlob* blob;
        ~Unref() { vips_area_unref(VIPS_AREA(blob)); }
      } unref{blob};
      std::size_t length = 0;
      const void* data = vips_blob_get(blob, &length);
      if (auto written = core::write_all(fd, std::string_view(static_cast<const char*>(data), length)); !written) {
        // Thrown as a library error so that a failed write takes the same route as a failed
        // encode.
        throw vips::VError(written.error().message);
      }
      return;
    }
  }
}

core::Expected<void> encode_into(const VImage& image, int fd, const fs::path& path, core::ImageCodec format,
                                 const SaveOptions& options) {
  try {
    core::ensure_image_library();
    encode(image, fd, format, options);
    return {};
  } catch (const vips::VError& error) {
    return core::fail(fmt::format("Could not write {}: {}", path.string(), core::image_error_text(error)));
  }
}

}  // namespace

// The float step matters for rounding: channel 10 with alpha 200 gives 7.84 + 55 = 62.84, stored
// as 63 where truncation would store 62.
VImage flatten_for_jpeg(const VImage& image) {
  VImage rgb = core::to_srgb8(image);
  if (core::has_alpha(rgb)) {
    // In floating point, then rounded: an integer flatten would truncate.
    rgb = rgb.cast(VIPS_FORMAT_FLOAT)
              .flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255})->set("max_alpha", 255.0))
              .rint()
              .cast(VIPS_FORMAT_UCHAR);
  }
  // JPEG output needs at most three bands, so any beyond the first three are dropped.
  if (rgb.bands() > 3) rgb = rgb.extract_band(0, VImage::option()->set("n", 3));
  return rgb;
}

core::Expected<void> save_image(const VImage& image, const fs::path& path, core::ImageCodec format,
                                const SaveOptions& options) {
  // Opens the final path itself, so existing content is gone before encoding starts; the overload
  // below works on an aside file instead.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Saved at once, since later calls may overwrite errno.
    int code = errno;
    if (format == core::ImageCodec::jpeg) return core::fail(core::write_error_message(path.string(), code));
    return core::fail(fmt::format("Could not write {}: {}", path.string(), core::os_error_text(code)));
  }
  core::UniqueFd file(fd);
  return encode_into(image, file.get(), path, format, options);
}

core::Expected<void> save_image(const VImage& image, core::AsideOutput& output, core::ImageCodec format,
                                const SaveOptions& options) {
  return encode_into(image, output.file().get(), output.intended_path(), format, options);
}

// convert_image skips the pixel limit for pairs accepted here, so a pair that buffers the whole
// image must not be added. PNG to TIFF passes; PNG to WebP does not.
bool streams_between(core::SourceFormat source, core::ImageCodec target) {
  bool streamed_source =
      source == core::SourceFormat::png || source == core::SourceFormat::jpeg || source == core::SourceFormat::tiff;
  return streamed_source &&
         (target == core::ImageCodec::png || target == core::ImageCodec::jpeg || target == core::ImageCodec::tiff);
}

bool decodes_fully(const fs::path& path) {
  auto format = core::format_for_extension(core::extension_text(path).value_or(""));
  if (!format) return false;
  // A cut-off file can read to its end with only a warning, the missing rows filled in: that is
  // not a whole picture either.
  std::uint64_t warnings = core::image_library_warnings();
  try {
    // The average itself is discarded: computing it forces every pixel to be decoded, without
    // keeping the whole picture in memory.
    core::open_image_file(path, *format, VIPS_ACCESS_SEQUENTIAL).avg();
    return core::image_library_warnings() == warnings;
  } catch (const vips::VError& error) {
    core::image_error_text(error);
    return false;
  }
}

std::optional<VImage> decode_through_magick(const fs::path& path, std::string_view temporary_prefix,
                                            runtime::ToolLocator& tools) {
  auto folder = core::user_temp_dir();
  if (!folder) return std::nullopt;
  // The random part keeps simultaneous decodes from sharing a file.
  fs::path temporary = *folder / fmt::format("{}-{}.png", temporary_prefix, core::uuid_v4());
  std::optional<VImage> image;
  if (convert_with_magick(path, temporary, "png", tools)) {
    try {
      VImage header = core::open_image_file(temporary, core::SourceFormat::png, VIPS_ACCESS_RANDOM);
      // The result is true when the size is within the limit. The pixels must be copied to memory
      // here because the file behind them is deleted below.
      if (refuse_too_many_pixels(header, path)) image = header.copy_memory();
    } catch (const vips::VError& error) {
      core::image_error_text(error);
    }
  }
  // Reached whether or not the conversion worked, so a partial file goes too. A removal error,
  // such as a file that was not created, does not change the result.
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return image;
}

core::Expected<void> refuse_too_many_pixels(const VImage& header, const fs::path& path) {
  // Widened to 64 bits before multiplying: 100,000 × 100,000 would overflow an int. Exactly
  // 40,000,000, such as 8000 × 5000, is accepted.
  if (static_cast<std::uint64_t>(header.width()) * static_cast<std::uint64_t>(header.height()) <=
      kWholeImagePixelLimit) {
    return {};
  }
  return core::fail(fmt::format("Could not read {}: the picture has more than 40,000,000 pixels.", path.string()));
}

core::Expected<void> refuse_empty_image(const fs::path& path) {
  std::error_code error;
  // A missing file or a folder passes this check and is left for the decoder to report.
  if (fs::is_regular_file(path, error) && fs::file_size(path, error) == 0 && !error) {
    return core::fail(fmt::format("Could not read {}: the file is empty.", path.string()));
  }
  return {};
}

core::Expected<VImage> decode_image_any(const fs::path& path, runtime::ToolLocator& tools) {
  core::ensure_image_library();
  if (auto empty = refuse_empty_image(path); !empty) return std::unexpected(empty.error());
  if (auto format = core::format_for_extension(core::extension_text(path).value_or(""))) {
    try {
      VImage header = core::open_image_file(path, *format, VIPS_ACCESS_RANDOM);
      // An oversized picture ends the call here, since ImageMagick would only meet the same limit
      // after converting it.
      if (auto fits = refuse_too_many_pixels(header, path); !fits) return std::unexpected(fits.error());
      return header.copy_memory();
    } catch (const vips::VError& error) {
      // A failed decode is not final: control falls through to ImageMagick, which may recognise
      // content that does not match the extension.
      core::image_error_text(error);
    }
  }
  std::optional<VImage> image = decode_through_magick(path, "kelto-decode", tools);
  if (image) return *image;
  // Also the answer when ImageMagick's picture is over the pixel limit, since
  // decode_through_magick reports every failure as none.
  return core::fail(fmt::format("Could not read {}: an unsupported or corrupted image.", path.string()));
}

}  // namespace files
