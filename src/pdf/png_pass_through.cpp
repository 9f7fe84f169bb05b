#include "pdf/png_pass_through.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace pdf {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::uint32_t kLargestLength = 0x7fffffffu;  // PNG's limit for lengths and sides

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Bit depths PNG allows for a colour type; the ones with alpha (4, 6) are not passed through.
bool depth_allowed(int colour_type, int bits) {
  switch (colour_type) {
    case 0:
      return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    case 2:
    case 4:
    case 6:
      return bits == 8 || bits == 16;
    case 3:
      return bits == 1 || bits == 2 || bits == 4 || bits == 8;
    default:
      return false;
  }
}

// Whether the zlib stream inflates, checksum included, to exactly the rows of the image, each a
// filter type (0 to 4) and its bytes, so that a PDF reader can decode what is carried over. The
// rows are looked at and dropped: nothing is unfiltered or kept.
bool rows_complete(const PngPassThrough& png) {
  std::uint64_t row = 1 + (std::uint64_t(png.width) * std::uint64_t(png.colours) * std::uint64_t(png.bits) + 7) / 8;
  std::uint64_t expected = row * std::uint64_t(png.height);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  unsigned char scratch[64 * 1024];
  std::uint64_t produced = 0;
  std::uint64_t next_filter = 0;  // where the next row's filter type lies in the inflated data
  std::size_t fed = 0;
  bool sound = true;
  int status = Z_OK;
  while (sound && status != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      if (fed == png.samples.size()) {
        sound = false;  // cut short
        break;
      }
      std::size_t piece = std::min<std::size_t>(png.samples.size() - fed, 1u << 30);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(png.samples.data() + fed));
      stream.avail_in = uInt(piece);
      fed += piece;
    }
    stream.next_out = scratch;
    stream.avail_out = sizeof scratch;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) sound = false;
    std::uint64_t end = produced + (sizeof scratch - stream.avail_out);
    if (end > expected) sound = false;
    for (; sound && next_filter < end; next_filter += row) {
      if (scratch[next_filter - produced] > 4) sound = false;
    }
    produced = end;
  }
  inflateEnd(&stream);
  return sound && produced == expected;
}

}  // namespace

std::optional<PngPassThrough> png_pass_through(std::string_view bytes) {
  if (bytes.substr(0, kSignature.size()) != kSignature) return std::nullopt;

  PngPassThrough png;
  png.samples.reserve(bytes.size());  // the IDAT data is nearly the whole file
  int colour_type = -1;
  bool seen_palette = false;
  bool seen_end = false;
  enum class Data { before, inside, after } data = Data::before;
  std::size_t at = kSignature.size();
  for (bool first = true; !seen_end; first = false) {
    // Length, type and checksum take 12 bytes; the data must lie inside the file as well.
    if (bytes.size() - at < 12) return std::nullopt;
    std::uint32_t length = be32(bytes, at);
    if (length > kLargestLength || length > bytes.size() - at - 12) return std::nullopt;
    std::string_view type = bytes.substr(at + 4, 4);
    std::string_view body = bytes.substr(at + 8, length);
    std::string_view typed = bytes.substr(at + 4, 4 + std::size_t(length));
    std::uint32_t stored = be32(bytes, at + 8 + length);
    at += 12 + std::size_t(length);
    for (char c : type) {
      if (!is_letter(c)) return std::nullopt;
    }
    if (std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))) != stored) {
      return std::nullopt;
    }
    if (first != (type == "IHDR")) return std::nullopt;
    if (data == Data::inside && type != "IDAT") data = Data::after;

    if (type == "IHDR") {
      if (length != 13) return std::nullopt;
      std::uint32_t width = be32(body, 0);
      std::uint32_t height = be32(body, 4);
      int bits = static_cast<unsigned char>(body[8]);
      colour_type = static_cast<unsigned char>(body[9]);
      int compression = static_cast<unsigned char>(body[10]);
      int filter = static_cast<unsigned char>(body[11]);
      int interlace = static_cast<unsigned char>(body[12]);
      if (width == 0 || height == 0 || width > kLargestLength || height > kLargestLength) return std::nullopt;
      if (!depth_allowed(colour_type, bits) || compression != 0 || filter != 0 || interlace > 1) return std::nullopt;
      // Interlaced rows and alpha need decoding; so does the transparency chunk below.
      if (interlace != 0 || colour_type == 4 || colour_type == 6) return std::nullopt;
      png.width = int(width);
      png.height = int(height);
      png.bits = bits;
      png.colours = colour_type == 2 ? 3 : 1;
      png.indexed = colour_type == 3;
    } else if (type == "PLTE") {
      if (seen_palette || data != Data::before || colour_type == 0) return std::nullopt;
      if (length == 0 || length % 3 != 0 || length / 3 > 256) return std::nullopt;
      seen_palette = true;
      if (png.indexed) {
        std::size_t entries = std::size_t(1) << png.bits;
        if (length / 3 > entries) return std::nullopt;
        png.palette.assign(body);
        png.palette.resize(entries * 3, '\0');
      }
    } else if (type == "IDAT") {
      if (data == Data::after) return std::nullopt;  // IDAT chunks stand together
      if (png.indexed && !seen_palette) return std::nullopt;
      data = Data::inside;
      png.samples.append(body);
    } else if (type == "IEND") {
      seen_end = true;
    } else if (type == "tRNS") {
      return std::nullopt;
    } else if (type[0] >= 'A' && type[0] <= 'Z') {
      return std::nullopt;  // a critical chunk this reader does not know
    }
  }
  if (data == Data::before || png.samples.size() < 2) return std::nullopt;
  // A zlib header: deflate, no preset dictionary, a valid check value.
  auto cmf = static_cast<unsigned char>(png.samples[0]);
  auto flg = static_cast<unsigned char>(png.samples[1]);
  if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || (flg & 0x20) != 0 || (cmf * 256 + flg) % 31 != 0) return std::nullopt;
  if (!rows_complete(png)) return std::nullopt;
  return png;
}

}  // namespace pdf
