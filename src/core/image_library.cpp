/*
 * Opens images through libvips, with the decoder fixed by the caller instead of guessed from the
 * content. Opening starts the library if needed, compares the first bytes with the wanted format
 * and only then builds the loader. Failures travel as vips::VError, which image_error_text turns
 * into one line for display. Warnings from the library feed a process-wide counter that callers
 * can compare before and after a piece of work.
 */
#include "core/image_library.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "core/log.hpp"

namespace core {

namespace fs = std::filesystem;

namespace {
// Atomic because libvips works with several threads, and a warning can come from any of them while
// another reads the count.
std::atomic<std::uint64_t> g_warnings{0};
}  // namespace

void ensure_image_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A failed start is logged and not tried again: the lambda returns normally, so call_once
    // counts it as done and later calls pass straight through.
    if (VIPS_INIT("kelto") != 0) {
      core::log("Could not start the image library: {}", vips_error_buffer());
      vips_error_clear();
      return;
    }
    vips_cache_set_max(0);
    // A damaged file is reported through the error of the call that read it; the library's own
    // warnings about it would only repeat that on the standard error stream. They are counted.
    g_log_set_handler(
        "VIPS", G_LOG_LEVEL_WARNING, [](const char*, GLogLevelFlags, const char*, gpointer) { ++g_warnings; }, nullptr);
  });
}

std::uint64_t image_library_warnings() { return g_warnings.load(); }

std::optional<SourceFormat> sniff_image_format(std::string_view bytes) {
  // substr shortens itself to what is there, so input shorter than the prefix compares unequal and
  // needs no length check.
  auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  if (starts("\x89PNG\r\n\x1a\n")) return SourceFormat::png;
  if (starts("\xff\xd8\xff")) return SourceFormat::jpeg;
  if (starts("GIF87a") || starts("GIF89a")) return SourceFormat::gif;
  // A RIFF file holds four bytes of size between "RIFF" and the kind of content, hence offset 8.
  // The length test must come first: substr(8, 4) throws when there are fewer than 8 bytes.
  if (bytes.size() >= 12 && starts("RIFF") && bytes.substr(8, 4) == "WEBP") return SourceFormat::webp;
  // The length is given because these signatures contain a NUL, at which a view made from the bare
  // literal would end. II and MM stand for the two byte orders.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return SourceFormat::tiff;
  if (starts(std::string_view("II+\0", 4)) || starts(std::string_view("MM\0+", 4)))
    return SourceFormat::tiff;  // BigTIFF
  if (starts("BM")) return SourceFormat::bmp;
  return std::nullopt;
}

std::optional<SourceFormat> format_for_extension(std::string_view extension) {
  // Two cases end in none: an extension without a row, and a row without a codec, such as heic.
  const ImageFormatInfo* format = image_format_for(extension);
  return format ? format->codec : std::nullopt;
}

namespace {

vips::VOption* load_options(VipsAccess access) {
  // fail_on makes a loader treat an error in the data as a failure instead of returning what it
  // could decode.
  return vips::VImage::option()->set("access", access)->set("fail_on", VIPS_FAIL_ON_ERROR);
}

// The decoder of a format only ever sees content that announces that format: some loaders
// assert (and so end the process) on input they cannot map, such as an empty file, and
// ImageMagick's loader, which reads BMP here, would read whatever it recognises.
void require_content(std::string_view head, SourceFormat format) {
  // Empty content gets its own message, as "not a PNG file" would hide the real cause.
  if (head.empty()) throw vips::VError("the file is empty");
  if (sniff_image_format(head) != format) throw vips::VError(fmt::format("not a {} file", codec_name(format)));
}

std::string file_head(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw vips::VError(fmt::format("could not open {}: {}", path.string(), std::strerror(errno)));
  // The longest signature checked needs 12 bytes, so 16 are enough. A shorter file sets the
  // stream's fail state, which does not matter here: gcount tells how many bytes arrived, 0 for an
  // empty file.
  char buffer[16] = {};
  in.read(buffer, sizeof buffer);
  return std::string(buffer, static_cast<std::size_t>(in.gcount()));
}

}  // namespace

void require_image_content(const fs::path& path, SourceFormat format) { require_content(file_head(path), format); }

vips::VImage open_image_file(const fs::path& path, SourceFormat format, VipsAccess access) {
  ensure_image_library();
  require_image_content(path, format);
  const char* name = path.c_str();
  // The switch has no default, so that the compiler can warn when a codec is added without a
  // loader. The throw after it covers a value outside the enum.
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
      return vips::VImage::magickload(name, load_options(access));
  }
  throw vips::VError("unknown image format");
}

vips::VImage open_image_buffer(const std::string& bytes, SourceFormat format) {
  ensure_image_library();
  require_content(bytes, format);
  // The blob borrows `bytes`, which outlives every use of the image made from it.
  VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
  // Drops this function's own reference to the blob on the way out, also when a loader throws.
  struct Unref {
    VipsBlob* blob;
    ~Unref() { vips_area_unref(VIPS_AREA(blob)); }
  } unref{blob};
  // Random access lets the pixels be read in any order and more than once, unlike the sequential
  // default for files.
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
      return vips::VImage::magickload_buffer(blob, options());
  }
  throw vips::VError("unknown image format");
}

std::string image_error_text(const vips::VError& error) {
  std::string text = error.what();
  // The library gathers its messages in one buffer. Left there, this failure would show up again
  // in the text of the next one.
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Line breaks at the end are gone by now; those between messages become spaces, so "a\nb\n"
  // reads "a b".
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text.empty() ? "unknown error" : text;
}

bool has_alpha(const vips::VImage& image) { return vips_image_hasalpha(image.get_image()) != 0; }

vips::VImage to_srgb8(const vips::VImage& image) {
  vips::VImage out = image;
  // An image that is already 8-bit sRGB passes through without a conversion.
  if (out.interpretation() != VIPS_INTERPRETATION_sRGB || out.format() != VIPS_FORMAT_UCHAR) {
    out = out.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  // Catches samples that the colour conversion left in another format, such as 16-bit ones.
  if (out.format() != VIPS_FORMAT_UCHAR) out = out.cast(VIPS_FORMAT_UCHAR);
  return out;
}

}  // namespace core
