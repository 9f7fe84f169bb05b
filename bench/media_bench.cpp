// Runs one media conversion of Kelto, so that a script can time it as a whole run beside the same
// ffmpeg command: kelto-media-convert OUTPUT-FOLDER TARGET FILE.
#include <cstdio>
#include <filesystem>

#include "files/media_convert.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER TARGET FILE\n", argv[0]);
    return 2;
  }
  auto result = files::convert_media(fs::absolute(argv[3]), argv[2], fs::absolute(argv[1]));
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message.c_str());
    return 1;
  }
  return 0;
}
