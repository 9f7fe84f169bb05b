/*
 * Takes a PNG apart into header fields, palette and compressed samples, so that the samples can go
 * into a PDF without being decoded and encoded again. read_png_chunks checks the structure and
 * gathers the data, and passes_through tells from the result whether a PDF can carry it.
 * check_png_rows then works on the same PngChunks, inflating the samples through a fixed buffer to
 * prove that the stream is whole and that its rows start with valid filter types. Row sizes come
 * from the header alone, with interlaced images treated as up to seven smaller ones.
 */
#include "pdf/png_pass_through.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pdf {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::uint32_t kLargestLength = 0x7fffffffu;  // PNG's limit for lengths and sides

std::unexpected<core::Error> damaged(std::string_view what) {
  return std::unexpected(core::Error("damaged PNG file: " + std::string(what)));
}

// PNG stores numbers with the highest byte first: 00 00 01 02 gives 258. The cast to unsigned char
// keeps bytes from 0x80 up from being sign-extended. The caller makes sure that four bytes are
// there.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The case of the first letter carries the meaning: IDAT is critical, tEXt is ancillary.
bool is_critical(std::string_view type) { return type[0] >= 'A' && type[0] <= 'Z'; }

// Sample sizes the PNG format permits for each colour type; an undefined type such as 1 or 5 is
// refused at any depth.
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

// Rows of one size: the whole image, or one of the seven passes of an interlaced one.
struct RowRun {
  std::uint64_t bytes;  // filter type included
  std::uint64_t rows;
};

// A row is one filter byte plus its pixels, rounded up to whole bytes. Ten pixels of 1-bit grey
// take 1 + 2 = 3 bytes, ten of 8-bit RGB take 1 + 30 = 31.
std::vector<RowRun> row_runs(const PngChunks& png) {
  auto row_bytes = [&](std::uint64_t pixels) {
    return 1 + (pixels * std::uint64_t(png.colours()) * std::uint64_t(png.bits) + 7) / 8;
  };
  if (!png.interlaced) return {{row_bytes(std::uint64_t(png.width)), std::uint64_t(png.height)}};
  struct Pass {
    int x, y, dx, dy;
  };
  // Start column and row of each Adam7 pass, then its steps across and down.
  constexpr Pass kPasses[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::vector<RowRun> runs;
  for (const Pass& pass : kPasses) {
    // Rounds up, so a partly filled step still counts: at width 5 the second pass, starting at
    // column 4, has (5 - 4 + 7) / 8 = 1 column. At width 4 it has none and is left out, since an
    // empty pass stores no filter bytes either.
    std::uint64_t columns = png.width > pass.x ? std::uint64_t(png.width - pass.x + pass.dx - 1) / pass.dx : 0;
    std::uint64_t rows = png.height > pass.y ? std::uint64_t(png.height - pass.y + pass.dy - 1) / pass.dy : 0;
    if (columns > 0 && rows > 0) runs.push_back({row_bytes(columns), rows});
  }
  return runs;
}

}  // namespace

int PngChunks::colours() const {
  switch (colour_type) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// Types 4 and 6 are excluded because their alpha values are interleaved with the colour in
// `samples`.
bool PngChunks::passes_through() const {
  return !interlaced && !transparency && !unknown_critical &&
         (colour_type == 0 || colour_type == 2 || colour_type == 3);
}

core::Expected<PngChunks> read_png_chunks(std::string_view bytes) {
  if (bytes.substr(0, kSignature.size()) != kSignature) return core::fail("not a PNG file");

  PngChunks png;
  png.samples.reserve(bytes.size());  // the IDAT data is nearly the whole file
  bool seen_header = false;
  bool seen_palette = false;
  bool seen_end = false;
  enum class Data { before, inside, after } data = Data::before;
  std::size_t at = kSignature.size();
  // Reading stops at IEND; bytes after it are ignored.
  while (!seen_end) {
    // Length, type and checksum take 12 bytes; the data must lie inside the file as well.
    if (bytes.size() - at < 12) return damaged("the file is cut short");
    std::uint32_t length = be32(bytes, at);
    if (length > kLargestLength) return damaged("a chunk's length is invalid");
    // Compares with what is left instead of adding to `at`; the check above keeps the subtraction
    // from wrapping. With 12 bytes left, only an empty chunk such as IEND fits.
    if (length > bytes.size() - at - 12) return damaged("the file is cut short");
    std::string_view type = bytes.substr(at + 4, 4);
    std::string_view body = bytes.substr(at + 8, length);
    // The checksum covers the type and the data but not the length.
    std::string_view typed = bytes.substr(at + 4, 4 + std::size_t(length));
    std::uint32_t stored = be32(bytes, at + 8 + length);
    // Advances before the checks, so that `continue` below lands on the next chunk.
    at += 12 + std::size_t(length);
    if (!std::all_of(type.begin(), type.end(), is_letter)) return damaged("a chunk's type is invalid");
    if (std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))) != stored) {
      if (is_critical(type)) return damaged("a chunk's checksum does not match");
      continue;  // an ancillary chunk is dropped, as decoders do
    }
    // One comparison refuses both a second IHDR and any other chunk ahead of the first one.
    if (seen_header == (type == "IHDR")) return damaged("the chunks are out of order");
    if (data == Data::inside && type != "IDAT") data = Data::after;

    if (type == "IHDR") {
      seen_header = true;
      if (length != 13) return damaged("the header is invalid");
      std::uint32_t width = be32(body, 0);
      std::uint32_t height = be32(body, 4);
      png.bits = static_cast<unsigned char>(body[8]);
      png.colour_type = static_cast<unsigned char>(body[9]);
      int compression = static_cast<unsigned char>(body[10]);
      int filter = static_cast<unsigned char>(body[11]);
      int interlace = static_cast<unsigned char>(body[12]);
      // The upper limit also makes the conversions to int below lossless.
      if (width == 0 || height == 0 || width > kLargestLength || height > kLargestLength ||
          !depth_allowed(png.colour_type, png.bits) || compression != 0 || filter != 0 || interlace > 1) {
        return damaged("the header is invalid");
      }
      png.width = int(width);
      png.height = int(height);
      png.interlaced = interlace == 1;
    } else if (type == "PLTE") {
      if (seen_palette || data != Data::before) return damaged("the chunks are out of order");
      if (png.colour_type == 0 || png.colour_type == 4 || length == 0 || length % 3 != 0 || length / 3 > 256) {
        return damaged("the palette is invalid");
      }
      seen_palette = true;
      // For RGB types a palette is only a suggestion, so it is checked but not kept.
      if (png.colour_type == 3) {
        // At 4 bits there are 16 entries, or 48 bytes; a palette of 10 entries brings 30 and gets
        // 18 zero bytes, so every possible index has a colour.
        std::size_t entries = std::size_t(1) << png.bits;
        if (length / 3 > entries) return damaged("the palette is invalid");
        png.palette.assign(body);
        png.palette.resize(entries * 3, '\0');
      }
    } else if (type == "IDAT") {
      if (data == Data::after) return damaged("the chunks are out of order");  // IDAT chunks stand together
      if (png.colour_type == 3 && !seen_palette) return damaged("the palette is missing");
      data = Data::inside;
      // Chunk borders may fall anywhere in the zlib stream, so the pieces mean something only when
      // joined in file order.
      png.samples.append(body);
    } else if (type == "IEND") {
      seen_end = true;
    } else if (type == "tRNS") {
      png.transparency = true;
    } else if (is_critical(type)) {
      // Not an error here: the remaining chunks are still read, and passes_through refuses the
      // image.
      png.unknown_critical = true;
    }
  }
  // An empty IDAT chunk passes this test; check_png_rows then reports the missing data.
  if (data == Data::before) return damaged("the image data is missing");
  return png;
}

core::Expected<void> check_png_rows(const PngChunks& png) {
  std::vector<RowRun> runs = row_runs(png);
  std::uint64_t expected = 0;
  for (const RowRun& run : runs) {
    std::uint64_t bytes = 0;
    // Sides near the limit with 16-bit RGBA give rows of about 2^34 bytes, and 2^31 of those
    // exceed 64 bits.
    if (__builtin_mul_overflow(run.bytes, run.rows, &bytes) || __builtin_add_overflow(expected, bytes, &expected)) {
      return damaged("the header is invalid");  // more rows than any file holds
    }
  }

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return core::fail("zlib could not start");
  unsigned char scratch[64 * 1024];
  std::uint64_t produced = 0;
  std::size_t run = 0;
  std::uint64_t rows_left = runs.empty() ? 0 : runs[0].rows;
  std::uint64_t next_filter = 0;  // where the next row's filter type lies in the inflated data
  std::size_t fed = 0;
  bool corrupt = false;
  int status = Z_OK;
  while (!corrupt && status != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      if (fed == png.samples.size()) break;  // the stream ends early
      // zlib's input count is a 32-bit uInt, so the samples are fed in pieces of at most 1 GiB.
      std::size_t piece = std::min<std::size_t>(png.samples.size() - fed, 1u << 30);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(png.samples.data() + fed));
      stream.avail_in = uInt(piece);
      fed += piece;
    }
    stream.next_out = scratch;
    stream.avail_out = sizeof scratch;
    status = inflate(&stream, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible in this call, so it does not count as
    // damage.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) corrupt = true;
    std::uint64_t end = produced + (sizeof scratch - stream.avail_out);
    // Data beyond the rows is ignored, as decoders do.
    while (!corrupt && run < runs.size() && next_filter < end) {
      // PNG defines filter types 0 to 4.
      if (scratch[next_filter - produced] > 4) corrupt = true;
      next_filter += runs[run].bytes;
      // Moves to the next pass, with its own row size, only when the current one has no rows left.
      if (--rows_left == 0 && ++run < runs.size()) rows_left = runs[run].rows;
    }
    produced = end;
  }
  // The loop has no return in it, so zlib's state is released here whatever the outcome.
  inflateEnd(&stream);
  if (corrupt) return damaged("the image data is corrupt");
  // Both tests are needed: a stream can end properly with too few rows, or deliver all rows and
  // lack its end. Z_STREAM_END also means that zlib's own checksum matched.
  if (status != Z_STREAM_END || produced < expected) return damaged("the image data is cut short");
  return {};
}

}  // namespace pdf
