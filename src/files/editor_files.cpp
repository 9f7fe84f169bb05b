/*
 * Loads images and text for the page and saves edited images and text as new files. Loading caps
 * the file size and then checks the content: pixel count for images, UTF-8 for text. Saving checks
 * its input completely before it creates any output, writes to an aside file and publishes that as
 * the last step. An early return therefore leaves nothing under the result's name.
 */
#include "files/editor_files.hpp"

#include <fmt/format.h>

#include <span>
#include <utility>

#include "core/encoding.hpp"
#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/image_formats.hpp"
#include "core/image_library.hpp"
#include "core/output_naming.hpp"
#include "core/page_keys.hpp"
#include "core/path_text.hpp"
#include "core/utf8_text.hpp"

namespace files {

namespace fs = std::filesystem;

namespace {

// An unknown extension gives none, which load_image_data_url reports as an unsupported image.
std::optional<std::string_view> image_mime_type(std::string_view extension) {
  const core::ImageFormatInfo* format = core::image_format_for(extension);
  if (!format) return std::nullopt;
  return format->mime_type;
}

// Width times height from the header alone; none when the format is not one the library reads
// here (HEIC, AVIF) or the header is damaged.
std::optional<std::uint64_t> header_pixel_count(const std::string& bytes) {
  auto format = core::sniff_image_format(bytes);
  if (!format) return std::nullopt;
  try {
    vips::VImage image = core::open_image_buffer(bytes, *format);
    // Both sides are widened before multiplying: 50000 by 50000 is 2,500,000,000, more than a
    // 32-bit int can hold.
    return static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height());
  } catch (const vips::VError& error) {
    core::image_error_text(error);
    return std::nullopt;
  }
}

// An image that cannot be measured counts as not too large, so loading passes it on unmeasured.
// The limit itself is allowed: 8000 by 5000 is exactly 40,000,000 and passes, 8001 by 5000 does
// not.
bool too_many_pixels(const std::string& bytes) {
  auto pixels = header_pixel_count(bytes);
  return pixels && *pixels > kPixelLimit;
}

// The decoded image, pixels and all, so that a damaged file fails here and not while it is saved.
core::Expected<vips::VImage> decode_edited_image(const std::string& bytes) {
  auto format = core::sniff_image_format(bytes);
  if (!format) return core::fail("Could not decode edited image: The image format could not be determined");
  try {
    // libvips opens images lazily and computes pixels on demand; copying to memory forces the
    // whole decode inside this try block.
    return core::open_image_buffer(bytes, *format).copy_memory();
  } catch (const vips::VError& error) {
    return core::fail("Could not decode edited image: " + core::image_error_text(error));
  }
}

core::Expected<std::string> encode_png(const vips::VImage& image) {
  try {
    void* data = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(".png", &data, &size);
    // libvips allocated the buffer with GLib, so the bytes are copied into the string and the
    // buffer goes back through g_free.
    std::string bytes(static_cast<const char*>(data), size);
    g_free(data);
    return bytes;
  } catch (const vips::VError& error) {
    return core::fail(core::image_error_text(error));
  }
}

}  // namespace

// Walks the bytes one sequence at a time and reports the first fault. A faulty sequence counts as
// incomplete only if it reaches the end of the bytes and its first byte, 0xC2 to 0xF4, can start a
// multi-byte character. For "a" followed by 0xE2 0x82, a faulty sequence of length 2 at index 1
// ends at 3, the size, so it is incomplete from index 1.
std::optional<std::string> utf8_fault(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    core::Utf8Sequence sequence = core::next_utf8_sequence(bytes.substr(i));
    if (sequence.code_point) {
      i += sequence.length;
    } else if (auto lead = static_cast<unsigned char>(bytes[i]);
               i + sequence.length == bytes.size() && lead >= 0xC2 && lead <= 0xF4) {
      // The start of a sequence that the end of the bytes cut short.
      return fmt::format("incomplete utf-8 byte sequence from index {}", i);
    } else {
      // Also covers a last byte such as 0xC0 or a stray 0x80, which no further bytes could
      // complete.
      return fmt::format("invalid utf-8 sequence of {} bytes from index {}", sequence.length, i);
    }
  }
  return std::nullopt;
}

core::Expected<std::string> load_image_data_url(const fs::path& path) {
  auto extension = core::extension_text(path);
  // The extension is judged before the file is read, so an unsupported file costs no reading. A
  // path without an extension fails the same way.
  auto mime = extension ? image_mime_type(*extension) : std::nullopt;
  if (!mime) return core::fail("This file is not a supported image.");
  auto bytes = core::read_file_capped(path, kImageFileLimit, core::keys::image_too_large);
  if (!bytes) return std::unexpected(bytes.error());
  // The byte cap does not bound this: a small compressed file can unpack to a huge image. Only the
  // header is needed to tell.
  if (too_many_pixels(*bytes)) return core::fail(core::keys::image_too_large);
  std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  return fmt::format("data:{};base64,{}", *mime, core::base64_encode(raw));
}

core::Expected<std::string> load_text_file(const fs::path& path) {
  auto bytes = core::read_file_capped(path, kTextLimit, core::keys::text_too_large);
  if (!bytes) return std::unexpected(bytes.error());
  // The fault's wording becomes the error message as it is.
  if (auto fault = utf8_fault(*bytes)) return core::fail(std::move(*fault));
  return bytes;
}

core::Expected<fs::path> write_image_data_url(const fs::path& source, std::string_view data_url,
                                              const std::optional<std::string>& suffix,
                                              const std::optional<fs::path>& folder) {
  // Checked before decoding, so an oversized string is never unpacked.
  if (data_url.size() > kDataUrlLimit) return core::fail(core::keys::edit_data_too_large);
  std::size_t comma = data_url.find(',');
  if (comma == std::string_view::npos) return core::fail("Invalid image data.");
  // What stands before the comma is not examined; the image format is later sniffed from the
  // decoded bytes.
  auto decoded = core::base64_decode(data_url.substr(comma + 1));
  if (!decoded) return core::fail("Invalid image data: " + decoded.error().message);
  // Needed besides the first check: base64 turns 4 characters into 3 bytes, so a data URL of
  // 134,217,728 characters can hold about 100 million bytes, above the 67,108,864 allowed.
  if (decoded->size() > kImageFileLimit) return core::fail(core::keys::edit_data_too_large);
  std::string bytes(decoded->begin(), decoded->end());
  // The bytes now exist twice. clear() alone would keep the capacity, so shrink_to_fit asks for
  // the memory back before the image is decoded.
  decoded->clear();
  decoded->shrink_to_fit();
  // Must come before decode_edited_image, which holds every pixel in memory.
  if (too_many_pixels(bytes)) return core::fail(core::keys::image_too_large);
  auto image = decode_edited_image(bytes);
  if (!image) return std::unexpected(image.error());

  // Written aside and moved into its free name when whole: neither a failed encode nor a kill
  // leaves an empty or torn PNG under the result's name. The page has no key for a refused
  // folder here.
  auto output = core::AsideOutput::create(source, folder, suffix.value_or(" (annotated)"), "png",
                                          core::AsideOutput::Wording::plain);
  if (!output) return std::unexpected(output.error());
  // Names the path the result was meant to have, not the aside file. Encoding failures are
  // reported through it as well.
  auto write_fault = [&](std::string_view reason) {
    return core::fail(fmt::format("Could not write {}: {}", output->intended_path().string(), reason));
  };
  auto png = encode_png(*image);
  if (!png) return write_fault(png.error().message);
  if (auto written = core::write_all(output->file().get(), *png); !written) return write_fault(written.error().message);
  png->clear();
  return output->publish();
}

core::Expected<fs::path> write_text_near(const fs::path& source, std::string_view text,
                                         const std::optional<std::string>& suffix,
                                         const std::optional<fs::path>& folder) {
  // Counts bytes, not characters; a text of exactly the limit is accepted.
  if (text.size() > kTextLimit) return core::fail(core::keys::text_too_large);
  // The suffix given by the caller replaces the default entirely, even when it is an empty string.
  auto output = core::AsideOutput::create(source, folder, suffix.value_or(" (OCR)"), "txt");
  if (!output) return std::unexpected(output.error());
  if (auto written = core::write_all(output->file().get(), text); !written) {
    return core::fail(fmt::format("Could not write {}: {}", output->intended_path().string(), written.error().message));
  }
  // Reached only when the whole text was written; the path returned is the one the file was
  // published under.
  return output->publish();
}

}  // namespace files
