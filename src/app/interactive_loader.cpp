#include <dlfcn.h>
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/interactive.hpp"

namespace app {
namespace {

// Exit code of an interactive run whose application cannot be built.
constexpr int kBuildFailed = 101;

}  // namespace

int load_and_run_interactive(int argc, char** argv) {
  // The module beside the program itself, never one found through the environment.
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    fmt::print(stderr, "kelto: cannot find the program's own folder: {}\n", error.message());
    return kBuildFailed;
  }
  auto module = program.parent_path() / "kelto-interactive.so";
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    fmt::print(stderr, "kelto: cannot load {}: {}\n", module.string(), dlerror());
    return kBuildFailed;
  }
  using Entry = int (*)(int, char**);
  auto entry = reinterpret_cast<Entry>(dlsym(handle, "kelto_run_interactive"));
  if (!entry) {
    fmt::print(stderr, "kelto: {} has no entry point: {}\n", module.string(), dlerror());
    return kBuildFailed;
  }
  return entry(argc, argv);
}

}  // namespace app
