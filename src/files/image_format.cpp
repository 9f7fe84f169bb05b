#include "files/image_format.hpp"

#include "files/path_text.hpp"

namespace files {

ImageTarget normalized_image_ext(std::string_view requested) {
  std::string ext = ascii_lower(requested);
  if (ext == "jpg" || ext == "jpeg") return {"jpg", ImageFormat::jpeg};
  if (ext == "tif" || ext == "tiff") return {"tiff", ImageFormat::tiff};
  if (ext == "webp") return {"webp", ImageFormat::webp};
  if (ext == "bmp") return {"bmp", ImageFormat::bmp};
  if (ext == "gif") return {"gif", ImageFormat::gif};
  return {"png", ImageFormat::png};
}

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::png: return "PNG";
    case ImageFormat::jpeg: return "JPEG";
    case ImageFormat::gif: return "GIF";
    case ImageFormat::webp: return "WebP";
    case ImageFormat::tiff: return "TIFF";
    case ImageFormat::bmp: return "BMP";
  }
  return "PNG";
}

}  // namespace files
