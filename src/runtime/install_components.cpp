#include "runtime/install_components.hpp"

#include <algorithm>
#include <array>

namespace runtime {

bool has_install_package(std::string_view id) {
  static constexpr std::array<std::string_view, 6> kPackaged = {"media",      "pandoc",        "pdf-engine",
                                                                "pdf-render", "image-backend", "pdf-to-word"};
  return std::find(kPackaged.begin(), kPackaged.end(), id) != kPackaged.end();
}

core::Expected<void> install_components(const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  if (!has_install_package(ids.front())) return core::fail("unsupported-runtime-component");
  // The page's text for this code tells the user that automatic installation is not available.
  return core::fail("winget-missing");
}

}  // namespace runtime
