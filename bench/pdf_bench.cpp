// Runs one PDF operation of Kelto on the files named, so that a script can time it as a whole
// run beside the tool users compare it with. One program per operation (the build defines
// which): kelto-pdf-merge OUT A.pdf B.pdf ..., kelto-pdf-split OUT X.pdf,
// kelto-pdf-images OUT 1.jpg 2.jpg ..., kelto-pdf-text OUT X.pdf.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "pdf/images_to_pdf.hpp"
#include "pdf/pdf_merge.hpp"
#include "pdf/pdf_split.hpp"
#include "pdf/pdf_text.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER FILE...\n", argv[0]);
    return 2;
  }
  fs::path output = fs::absolute(argv[1]);
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) files.push_back(fs::absolute(argv[i]));

#if defined(KELTO_BENCH_merge)
  auto result = pdf::merge_pdfs(files, output);
#elif defined(KELTO_BENCH_split)
  auto result = pdf::split_pdf(files.front(), output);
#elif defined(KELTO_BENCH_images)
  auto result = pdf::images_to_pdf(files, output, nullptr);
#elif defined(KELTO_BENCH_text)
  auto result = pdf::pdf_to_text_file(files.front(), "txt", output);
#endif
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message.c_str());
    return 1;
  }
  return 0;
}
