#include "core/image_library.hpp"

#include <cstdio>
#include <fstream>
#include <mutex>

namespace core {

namespace fs = std::filesystem;

void ensure_image_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("kelto") != 0) {
      std::fprintf(stderr, "Could not start the image library: %s\n", vips_error_buffer());
      vips_error_clear();
      return;
    }
    vips_cache_set_max(0);
    // A damaged file is reported through the error of the call that read it; the library's own
    // warnings about it would only repeat that on the standard error stream.
    g_log_set_handler(
        "VIPS", G_LOG_LEVEL_WARNING, [](const char*, GLogLevelFlags, const char*, gpointer) {}, nullptr);
  });
}

std::optional<SourceFormat> sniff_image_format(std::string_view bytes) {
  auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  if (starts("\x89PNG\r\n\x1a\n")) return SourceFormat::png;
  if (starts("\xff\xd8\xff")) return SourceFormat::jpeg;
  if (starts("GIF87a") || starts("GIF89a")) return SourceFormat::gif;
  if (bytes.size() >= 12 && starts("RIFF") && bytes.substr(8, 4) == "WEBP") return SourceFormat::webp;
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return SourceFormat::tiff;
  if (starts("BM")) return SourceFormat::bmp;
  return std::nullopt;
}

std::optional<SourceFormat> format_for_extension(std::string_view extension) {
  const ImageFormatInfo* format = image_format_for(extension);
  return format ? format->codec : std::nullopt;
}

namespace {

vips::VOption* load_options(VipsAccess access) {
  return vips::VImage::option()->set("access", access)->set("fail_on", VIPS_FAIL_ON_ERROR);
}

// ImageMagick's loader reads whatever it recognises; only a BMP may reach it.
void require_bmp(std::string_view head) {
  if (sniff_image_format(head) != SourceFormat::bmp) throw vips::VError("not a BMP file");
}

std::string file_head(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char buffer[16] = {};
  in.read(buffer, sizeof buffer);
  return std::string(buffer, static_cast<std::size_t>(in.gcount()));
}

}  // namespace

vips::VImage open_image_file(const fs::path& path, SourceFormat format, VipsAccess access) {
  ensure_image_library();
  const char* name = path.c_str();
  switch (format) {
    case SourceFormat::png:
      return vips::VImage::pngload(name, load_options(access));
    case SourceFormat::jpeg:
      return vips::VImage::jpegload(name, load_options(access));
    case SourceFormat::webp:
      return vips::VImage::webpload(name, load_options(access));
    case SourceFormat::tiff:
      return vips::VImage::tiffload(name, load_options(access));
    case SourceFormat::gif:
      return vips::VImage::gifload(name, load_options(access));
    case SourceFormat::bmp:
      require_bmp(file_head(path));
      return vips::VImage::magickload(name, load_options(access));
  }
  throw vips::VError("unknown image format");
}

vips::VImage open_image_buffer(const std::string& bytes, SourceFormat format) {
  ensure_image_library();
  // The blob borrows `bytes`, which outlives every use of the image made from it.
  VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
  struct Unref {
    VipsBlob* blob;
    ~Unref() { vips_area_unref(VIPS_AREA(blob)); }
  } unref{blob};
  auto options = [] { return load_options(VIPS_ACCESS_RANDOM); };
  switch (format) {
    case SourceFormat::png:
      return vips::VImage::pngload_buffer(blob, options());
    case SourceFormat::jpeg:
      return vips::VImage::jpegload_buffer(blob, options());
    case SourceFormat::webp:
      return vips::VImage::webpload_buffer(blob, options());
    case SourceFormat::tiff:
      return vips::VImage::tiffload_buffer(blob, options());
    case SourceFormat::gif:
      return vips::VImage::gifload_buffer(blob, options());
    case SourceFormat::bmp:
      require_bmp(bytes);
      return vips::VImage::magickload_buffer(blob, options());
  }
  throw vips::VError("unknown image format");
}

std::string image_error_text(const vips::VError& error) {
  std::string text = error.what();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text.empty() ? "unknown error" : text;
}

bool has_alpha(const vips::VImage& image) { return vips_image_hasalpha(image.get_image()) != 0; }

vips::VImage to_srgb8(const vips::VImage& image) {
  vips::VImage out = image;
  if (out.interpretation() != VIPS_INTERPRETATION_sRGB || out.format() != VIPS_FORMAT_UCHAR) {
    out = out.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (out.format() != VIPS_FORMAT_UCHAR) out = out.cast(VIPS_FORMAT_UCHAR);
  return out;
}

}  // namespace core
