/*
 * Looks the lower-cased request up among the core formats; an unknown name, or one without a
 * codec, becomes PNG.
 */
#include "files/image_format.hpp"

#include "core/path_text.hpp"

namespace files {

ImageTarget normalized_image_ext(std::string_view requested) {
  const core::ImageFormatInfo* format = core::image_format_for(core::ascii_lower(requested));
  if (format && format->codec) return {std::string(format->written_as), *format->codec};
  return {"png", ImageFormat::png};
}

}  // namespace files
