// The installer digest as the update computes it, for bench/sha256-compare: prints the SHA-256
// of the file named by the one argument, as sha256sum does.
#include <cstdio>

#include "update/artifact.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelto-sha256 FILE\n");
    return 2;
  }
  auto digest = update::sha256_file_hex(argv[1]);
  if (!digest) {
    std::fprintf(stderr, "%s\n", digest.error().message.c_str());
    return 1;
  }
  std::printf("%s  %s\n", digest->c_str(), argv[1]);
  return 0;
}
