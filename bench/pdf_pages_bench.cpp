// Runs one of Kelto's PDF page operations on one file, so that a script can time it as a whole
// run beside the tool users compare it with. One program per operation (the build defines
// which): kelto-pdf-compress OUT X.pdf, kelto-pdf-render OUT X.pdf (PNG pages into OUT).
#include <cstdio>
#include <filesystem>

#include "pdf/page_images.hpp"
#include "pdf/pdf_edits.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER FILE.pdf\n", argv[0]);
    return 2;
  }
  fs::path output = fs::absolute(argv[1]);
  fs::path pdf = fs::absolute(argv[2]);
#if defined(KELTO_BENCH_compress)
  auto result = pdf::compress_pdf(pdf, output);
#elif defined(KELTO_BENCH_render)
  auto result = pdf::render_pdf_to_images(pdf, "png", output);
#endif
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message.c_str());
    return 1;
  }
  return 0;
}
