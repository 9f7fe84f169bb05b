#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop.hpp"

namespace test {

// Records what would have been opened or shown; each call can be made to fail.
class FakeDesktop : public platform::Desktop {
 public:
  bool open_works = true;
  bool file_manager_works = true;
  std::vector<std::string> calls;

  core::Expected<void> open_with_default_handler(const std::filesystem::path& item) override {
    calls.push_back("open " + item.string());
    if (!open_works) return core::fail("no default application");
    return {};
  }
  core::Expected<void> show_in_file_manager(const std::filesystem::path& item) override {
    calls.push_back("show " + item.string());
    if (!file_manager_works) return core::fail("The name is not activatable");
    return {};
  }
};

}  // namespace test
