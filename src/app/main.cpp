#include <cstdio>
#include <string_view>

#include "app/interactive.hpp"

int main(int argc, char** argv) {
  // Chosen before anything else is built: a headless run needs no display and never meets a
  // running copy.
  if (argc >= 2 && std::string_view(argv[1]) == "--headless-action") {
    std::fprintf(stderr, "The headless action mode is not available in this build.\n");
    return 2;
  }
  return app::run_interactive(argc, argv);
}
