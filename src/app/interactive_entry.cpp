#include "app/interactive.hpp"

// The one symbol the program looks up in the interactive module.
extern "C" __attribute__((visibility("default"))) int kelto_run_interactive(int argc, char** argv) {
  return app::run_interactive(argc, argv);
}
