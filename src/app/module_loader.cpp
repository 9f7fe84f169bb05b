/*
 * Finds a function in a shared module in the program's own folder: program path, load, then symbol
 * look-up, with the first failure returned as the error.
 */
#include "app/module_loader.hpp"

#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace app {

core::Expected<void*> load_module_entry(std::string_view file_name, const char* symbol) {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return core::fail(fmt::format("cannot find the program's own folder: {}", error.message()));
  auto module = program.parent_path() / file_name;
  // The path holds a slash, so dlopen searches no library folders for the module. The handle is
  // never closed, which keeps the returned address valid.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return core::fail(fmt::format("cannot load {}", dlerror()));
  void* entry = dlsym(handle, symbol);
  if (!entry) return core::fail(fmt::format("cannot load {}", dlerror()));
  return entry;
}

}  // namespace app
