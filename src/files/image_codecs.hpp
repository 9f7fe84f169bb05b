#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vips/vips8>

#include "core/error.hpp"
#include "core/image_formats.hpp"
#include "core/image_library.hpp"
#include "core/output_naming.hpp"
#include "runtime/tool_locator.hpp"

namespace files {

struct SaveOptions {
  // Used for JPEG only: 92 for conversions and most edits, 68 for compress.
  std::uint8_t jpeg_quality = 92;
};

// Writes `image` in `format`, its pixels only: EXIF (the orientation too), XMP, comments and the
// colour profile of the source never reach the output. The image is first adapted to what the format holds: a 16-bit or
// grey PNG or TIFF stays so, WebP is lossless, GIF is one still frame, BMP 8-bit. JPEG is 8-bit
// RGB with any transparency flattened onto white.
// Errors: "Could not write {}: {}" with the library's text; creating the file follows
// `write_error_message`.
core::Expected<void> save_image(const vips::VImage& image, const std::filesystem::path& path, core::ImageCodec format,
                                const SaveOptions& options = {});

// The same into an output written aside; errors name the result's intended path.
core::Expected<void> save_image(const vips::VImage& image, core::AsideOutput& output, core::ImageCodec format,
                                const SaveOptions& options = {});

// The most pixels an action decodes whole into memory, as the previews allow: 160 MB for 8-bit
// RGBA, well under 1 GiB with the copies an edit makes.
inline constexpr std::uint64_t kWholeImagePixelLimit = 40'000'000;

// "Could not read {}: the picture has more than 40,000,000 pixels." for an image header over the
// limit, found before any pixel is decoded.
core::Expected<void> refuse_too_many_pixels(const vips::VImage& header, const std::filesystem::path& path);

// "Could not read {}: the file is empty." for a file of no bytes, which no decoder is given.
core::Expected<void> refuse_empty_image(const std::filesystem::path& path);

// Decodes a whole image file into memory: by its extension with the library (PNG, JPEG, WebP,
// TIFF, BMP, GIF's first frame), else through ImageMagick and a temporary PNG. An image of more
// than kWholeImagePixelLimit pixels is refused (refuse_too_many_pixels) before it is decoded.
// Error: "Could not read {}: an unsupported or corrupted image."
core::Expected<vips::VImage> decode_image_any(const std::filesystem::path& path,
                                              runtime::ToolLocator& tools = runtime::process_tool_locator());

// Whether writing `target` from the library's decoder of `source` passes the pixels through a
// few lines at a time: PNG, JPEG and TIFF on both sides. Every other decoder or encoder holds the
// whole image.
bool streams_between(core::SourceFormat source, core::ImageCodec target);

// Whether the library's decoder for the extension of `path` reads every pixel of it. Once a
// streamed write has failed, or ended with the library's warnings, this tells a damaged source
// from a failing output.
bool decodes_fully(const std::filesystem::path& path);

// ImageMagick's reading of a file the library cannot read, through a temporary PNG
// "{temporary_prefix}-{uuid}.png" in the per-user temporary folder, removed afterwards. None when
// any step fails.
std::optional<vips::VImage> decode_through_magick(const std::filesystem::path& path, std::string_view temporary_prefix,
                                                  runtime::ToolLocator& tools);

// The pixels JPEG takes: 8-bit RGB, transparency flattened onto white (channel × a + (1 − a) × 255,
// rounded).
vips::VImage flatten_for_jpeg(const vips::VImage& image);

}  // namespace files
