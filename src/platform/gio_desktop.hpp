#pragma once

#include <chrono>

#include "platform/desktop.hpp"

namespace platform {

class GioDesktop : public Desktop {
 public:
  // How long the file manager may take to answer (it may have to start first).
  explicit GioDesktop(std::chrono::milliseconds bus_timeout = std::chrono::seconds(10)) : m_bus_timeout(bus_timeout) {}

  core::Expected<void> open_with_default_handler(const std::filesystem::path& item) override;
  core::Expected<void> show_in_file_manager(const std::filesystem::path& item) override;

 private:
  std::chrono::milliseconds m_bus_timeout;
};

}  // namespace platform
