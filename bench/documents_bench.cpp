// Runs one of Kelto's document conversions on one file, so that a script can time it as a whole
// run beside the tool users compare it with. One program per operation (the build defines
// which): kelto-pdf-to-word OUT X.pdf, kelto-md-to-docx OUT X.md.
#include <cstdio>
#include <filesystem>

#include "documents/document_conversion.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER FILE\n", argv[0]);
    return 2;
  }
  fs::path output = fs::absolute(argv[1]);
  fs::path source = fs::absolute(argv[2]);
  auto result = documents::convert_document(source, "docx", output, {});
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message.c_str());
    return 1;
  }
  return 0;
}
