#pragma once

#include <string>
#include <string_view>

#include "core/image_formats.hpp"

namespace files {

// The encoders the file actions write with.
using ImageFormat = core::ImageCodec;

struct ImageTarget {
  std::string extension;  // what the written file ends in
  ImageFormat format;
};

// The extension and encoder for a requested format, in any letter case: jpg and jpeg give "jpg",
// tif and tiff "tiff"; png, webp, bmp and gif stay; anything else (heic and avif included) is
// written as "png".
ImageTarget normalized_image_ext(std::string_view requested);

inline std::string_view format_name(ImageFormat format) { return core::codec_name(format); }

}  // namespace files
