// The image side of the speed benchmark (bench/image-speed runs it beside ImageMagick):
//   kelto-image-bench photo OUT.jpg                  makes a 24-megapixel photo-like JPEG
//   kelto-image-bench convert SOURCE TARGET FOLDER   one conversion, as the file actions do it
//   kelto-image-bench preview SOURCE                 one inspection with its 520 px preview
//   kelto-image-bench edit ACTION SOURCE FOLDER      one image edit ("grayscale", "rotate", ...)
#include <cstdio>
#include <string>
#include <vips/vips8>

#include "core/image_library.hpp"
#include "files/image_conversion.hpp"
#include "files/image_edits.hpp"
#include "files/inspection.hpp"

namespace {

using vips::VImage;

// Soft shapes at several scales with a little sensor noise: about as hard to compress as a photo.
int make_photo(const char* out) {
  core::ensure_image_library();
  const int width = 6000;
  const int height = 4000;
  std::vector<VImage> channels;
  for (int c = 0; c < 3; ++c) {
    auto perlin = [&](int cell, int seed) {
      return VImage::perlin(width, height, VImage::option()->set("cell_size", cell)->set("seed", seed));
    };
    channels.push_back(
        perlin(900 - 200 * c, c) * 90 + perlin(140, 10 + c) * 40 + perlin(12, 20 + c) * 12 +
        VImage::gaussnoise(width, height, VImage::option()->set("sigma", 4.0)->set("mean", 128.0 + 20 * c)));
  }
  VImage photo = VImage::bandjoin(channels)
                     .cast(VIPS_FORMAT_UCHAR)
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  photo.jpegsave(out, VImage::option()->set("Q", 90));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "photo" && argc == 3) return make_photo(argv[2]);
    if (mode == "convert" && argc == 5) {
      auto written = files::convert_image(argv[2], argv[3], std::filesystem::path(argv[4]));
      if (!written) {
        std::fprintf(stderr, "%s\n", written.error().message.c_str());
        return 1;
      }
      return 0;
    }
    if (mode == "edit" && argc == 5) {
      auto written = files::edit_image(argv[2], argv[3], std::filesystem::path(argv[4]));
      if (!written) {
        std::fprintf(stderr, "%s\n", written.error().message.c_str());
        return 1;
      }
      return 0;
    }
    if (mode == "preview" && argc == 3) {
      auto records = files::describe_files({argv[2]});
      if (!records || records->size() != 1 || !records->front().preview) {
        std::fprintf(stderr, "no preview\n");
        return 1;
      }
      return 0;
    }
  } catch (const vips::VError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::fprintf(
      stderr,
      "usage: kelto-image-bench photo OUT.jpg | convert SOURCE TARGET FOLDER | preview SOURCE | edit ACTION SOURCE "
      "FOLDER\n");
  return 2;
}
