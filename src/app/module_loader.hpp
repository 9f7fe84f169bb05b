#pragma once

#include <string_view>

#include "core/error.hpp"

namespace app {

// The address of `symbol` in the module `file_name` that stands beside the program itself (never
// one found through the environment), loaded now with all its libraries. Errors: "cannot find the
// program's own folder: {}", "cannot load {}" and the loader's text, which names the module.
core::Expected<void*> load_module_entry(std::string_view file_name, const char* symbol);

}  // namespace app
