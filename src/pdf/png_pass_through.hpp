#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace pdf {

// What the chunks of a PNG file hold, read without decoding a pixel.
struct PngChunks {
  int width = 0;
  int height = 0;
  int bits = 8;                   // a sample, or a palette index
  int colour_type = 0;            // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  bool interlaced = false;        // Adam7
  bool transparency = false;      // a tRNS chunk
  bool unknown_critical = false;  // a chunk a reader must understand and this one does not
  std::string palette;            // for a palette image RGB triplets, 2^bits of them (missing entries black)
  std::string samples;            // the IDAT chunks' data, one zlib stream

  // Samples a pixel: 1 (grey or palette index), 2, 3 or 4.
  int colours() const;
  // Whether a PDF can take `samples` as they are, as a FlateDecode image with the PNG predictors
  // (/Predictor 15): not interlaced, without alpha or transparency, nothing left unknown.
  bool passes_through() const;
};

// The chunks of a file that starts with the PNG signature. Errors name the damage: "damaged PNG
// file: a chunk's checksum does not match" (a critical chunk's; an ancillary one's is ignored, as
// decoders do), "... the file is cut short", "... the header is invalid", "... the chunks are
// out of order".
core::Expected<PngChunks> read_png_chunks(std::string_view bytes);

// Inflates the samples, checksum included, and looks at each row's filter type, so that a PDF
// reader can decode what is carried over; the rows are dropped as they come. Error: "damaged PNG
// file: the image data is corrupt" (or "... cut short" when rows are missing).
core::Expected<void> check_png_rows(const PngChunks& png);

}  // namespace pdf
