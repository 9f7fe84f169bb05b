#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace runtime {

// True for the ids whose program has an installable package: pdf-to-word, pdf-engine, pandoc,
// pdf-render, image-backend and media.
bool has_install_package(std::string_view id);

// The installer behind the panel's install buttons. Kelto drives no package manager on Linux (the
// system's own installs these programs, as scripts/install-deps does), so the request ends at its
// first id with the page's result code: "unsupported-runtime-component" for an id without a
// package, "winget-missing" for one with a package. An empty list is a success.
core::Expected<void> install_components(const std::vector<std::string>& ids);

}  // namespace runtime
