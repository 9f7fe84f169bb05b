#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vips/vips8>

#include "core/image_formats.hpp"

namespace core {

// The decoders the image actions and previews use. HEIC, HEIF and AVIF are not among them: those
// go to ImageMagick, and get no preview.
using SourceFormat = ImageCodec;

// Starts libvips once for the process; every entry point of this module calls it first. The
// operation cache is off: it keys on file names and could hand back a file as it was before it
// changed on disk.
void ensure_image_library();

// How many warnings the library has given in this process. A streamed read of a damaged file can
// end with only warnings, the missing rows left black, so a write during which this count moved
// needs its source checked.
std::uint64_t image_library_warnings();

// The format that the first bytes of a file announce (PNG, JPEG, GIF, WebP, TIFF or BMP).
std::optional<SourceFormat> sniff_image_format(std::string_view bytes);

// The decoder that a lower-cased extension picks.
std::optional<SourceFormat> format_for_extension(std::string_view extension);

// Throws vips::VError unless the file's first bytes announce `format`: "the file is empty",
// "not a GIF file".
void require_image_content(const std::filesystem::path& path, SourceFormat format);

// Opens an image with the decoder of `format` only, first frame or page, after checking that the
// content announces that format (require_image_content). Pixels are decoded when they are used; a
// damaged file fails then. Both throw vips::VError.
vips::VImage open_image_file(const std::filesystem::path& path, SourceFormat format,
                             VipsAccess access = VIPS_ACCESS_SEQUENTIAL);
vips::VImage open_image_buffer(const std::string& bytes, SourceFormat format);

// The library's text of a failure, on one line. It also clears the library's error buffer.
std::string image_error_text(const vips::VError& error);

// 8-bit sRGB, with alpha when the image has it: what JPEG, BMP and GIF frames take.
vips::VImage to_srgb8(const vips::VImage& image);

bool has_alpha(const vips::VImage& image);

}  // namespace core
