/*
 * Holds the table of image formats and answers questions about it: which row an extension has, and
 * which extension and encoder a requested format leads to. Lookups compare exactly, so
 * normalized_image_ext lowers the case before it asks.
 */
#include "core/image_formats.hpp"

#include <array>

#include "core/ascii_text.hpp"

namespace core {
namespace {

using enum ImageCodec;

// Several spellings may share a codec: "tif" and "tiff" both give tiff and are written as "tiff".
// The array lives as long as the program, so spans and row pointers into it stay valid.
constexpr std::array<ImageFormatInfo, 11> kFormats{{
    {"png", "png", "image/png", png, "PNG"},
    {"jpg", "jpg", "image/jpeg", jpeg, "JPEG"},
    {"jpeg", "jpg", "image/jpeg", jpeg, "JPEG"},
    {"webp", "webp", "image/webp", webp, "WEBP"},
    {"tif", "tiff", "image/tiff", tiff, "TIFF"},
    {"tiff", "tiff", "image/tiff", tiff, "TIFF"},
    {"bmp", "bmp", "image/bmp", bmp, "BMP"},
    {"gif", "gif", "image/gif", gif, "GIF"},
    {"heic", "heic", "image/heic", std::nullopt, "HEIC"},
    {"heif", "heif", "image/heic", std::nullopt, "HEIC"},
    {"avif", "avif", "image/avif", std::nullopt, "AVIF"},
}};

}  // namespace

std::span<const ImageFormatInfo> image_formats() { return kFormats; }

const ImageFormatInfo* image_format_for(std::string_view extension) {
  for (const ImageFormatInfo& format : kFormats) {
    if (format.extension == extension) return &format;
  }
  return nullptr;
}

std::string_view codec_name(ImageCodec codec) {
  switch (codec) {
    case png:
      return "PNG";
    case jpeg:
      return "JPEG";
    case gif:
      return "GIF";
    case webp:
      return "WebP";
    case tiff:
      return "TIFF";
    case bmp:
      return "BMP";
  }
  return "PNG";
}

ImageTarget normalized_image_ext(std::string_view requested) {
  const ImageFormatInfo* format = image_format_for(ascii_lower(requested));
  // "JPG" is lowered, finds its row and gives "jpg" with the jpeg codec. "heic" finds a row
  // without a codec and so ends as png, like an unknown name.
  if (format && format->codec) return {std::string(format->written_as), *format->codec};
  return {"png", ImageCodec::png};
}

}  // namespace core
