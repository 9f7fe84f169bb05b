#include <fmt/format.h>

#include <cstdio>

#include "app/interactive.hpp"
#include "app/module_loader.hpp"

namespace app {
namespace {

// Exit code of an interactive run whose application cannot be built.
constexpr int kBuildFailed = 101;

}  // namespace

int load_and_run_interactive(int argc, char** argv) {
  auto entry = load_module_entry("kelto-interactive.so", "kelto_run_interactive");
  if (!entry) {
    fmt::print(stderr, "kelto: {}\n", entry.error().message);
    return kBuildFailed;
  }
  return reinterpret_cast<int (*)(int, char**)>(*entry)(argc, argv);
}

}  // namespace app
