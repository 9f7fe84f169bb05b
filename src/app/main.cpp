#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--headless-action") {
    std::fprintf(stderr, "The headless action mode is not available in this build.\n");
    return 2;
  }
  std::fprintf(stderr, "usage: kelto --headless-action REQUEST.json\n");
  return 2;
}
