#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace core {

// What the image library (libvips) reads and writes itself.
enum class ImageCodec { png, jpeg, webp, tiff, bmp, gif };

// One image format as a file name spells it. Every list of image formats in the program reads
// this table: the kinds and categories, the decoder and encoder choice, the editor's data URLs
// and ImageMagick's coders.
struct ImageFormatInfo {
  std::string_view extension;   // lower case, without the dot
  std::string_view written_as;  // the extension a file encoded in this format gets
  std::string_view mime_type;
  // The library's decoder and encoder for it; none: only ImageMagick reads or writes it.
  std::optional<ImageCodec> codec;
  // Named before a path, it fixes ImageMagick's format whatever the name looks like.
  std::string_view magick_coder;
};

std::span<const ImageFormatInfo> image_formats();

// The row of a lower-cased extension, or none.
const ImageFormatInfo* image_format_for(std::string_view extension);

// "PNG", "JPEG", "GIF", "WebP", "TIFF", "BMP": how error texts name a codec.
std::string_view codec_name(ImageCodec codec);

// What a file written in a requested format ends in, and the encoder that writes it.
struct ImageTarget {
  std::string extension;
  ImageCodec format;
};

// The extension and encoder for a requested format, in any letter case: jpg and jpeg give "jpg",
// tif and tiff "tiff"; png, webp, bmp and gif stay; anything else (heic and avif included) is
// written as "png".
ImageTarget normalized_image_ext(std::string_view requested);

}  // namespace core
