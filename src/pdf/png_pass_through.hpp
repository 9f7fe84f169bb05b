#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pdf {

// A PNG whose compressed samples a PDF can carry as they are: a FlateDecode image with the PNG
// predictors (/Predictor 15), read from the file's chunks without decoding a pixel.
struct PngPassThrough {
  int width = 0;
  int height = 0;
  int bits = 8;          // 1, 2, 4, 8 or 16 a sample; palette indices of 1 to 8 bits
  int colours = 1;       // samples a pixel: 1 (grey or palette index) or 3 (RGB)
  bool indexed = false;  // `palette` holds the colours the indices name
  std::string palette;   // RGB triplets, 2^bits of them (entries the file lacks are black)
  std::string samples;   // the IDAT chunks' data, one zlib stream
};

// The file's image when it can be passed through: not interlaced, grey, RGB or a palette, without
// alpha or a transparency chunk. Nothing otherwise, also when the file is not a well-formed PNG
// (a chunk outside the file, a wrong checksum, chunks missing or out of order): the decoders
// then read it and report what is wrong.
std::optional<PngPassThrough> png_pass_through(std::string_view bytes);

}  // namespace pdf
