#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "runtime/tool_locator.hpp"

namespace runtime {

// One row of the runtime-components panel.
struct RuntimeComponent {
  std::string id;
  std::string name;
  std::string category;  // "documents", "graphics", "video", "ocr" or "capture"
  std::string role;
  std::string source;  // "bundled" or "external"
  bool available = false;
  bool installable = false;
  std::optional<std::string> version;
  std::optional<std::string> path;
  // The system package the installer asks for, which is also what to install by hand.
  std::optional<std::string> package;

  static constexpr auto fields() {
    using C = RuntimeComponent;
    return std::tuple{core::field("id", &C::id),
                      core::field("name", &C::name),
                      core::field("category", &C::category),
                      core::field("role", &C::role),
                      core::field("source", &C::source),
                      core::field("available", &C::available),
                      core::field("installable", &C::installable),
                      core::field("version", &C::version),
                      core::field("path", &C::path),
                      core::field("package", &C::package)};
  }
};

// The reply of `machine_info`.
struct MachineInfo {
  std::string platform;
  std::string architecture;
  std::string os_version;
  std::string app_version;
  std::vector<RuntimeComponent> components;

  static constexpr auto fields() {
    return std::tuple{
        core::field("platform", &MachineInfo::platform), core::field("architecture", &MachineInfo::architecture),
        core::field("osVersion", &MachineInfo::os_version), core::field("appVersion", &MachineInfo::app_version),
        core::field("components", &MachineInfo::components)};
  }
};

// Each external program is looked up afresh and asked for its version, the probes side by side,
// each cut off after 4 s. Never fails: a missing program is an unavailable row.
MachineInfo collect_runtime_components(ToolLocator& locator);
MachineInfo collect_runtime_components();

// The first line the program prints for `arguments` (standard output first, then standard
// error), or none when it cannot be run, takes longer than 4 s or prints nothing.
std::optional<std::string> probe_tool_version(const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments);

// The version text in a probe's output: the first line that is not blank once byte-order marks
// at its start and white space at both ends are gone, cut to 180 characters.
std::optional<std::string> first_version_line(std::string_view stdout_bytes, std::string_view stderr_bytes);

// "PRETTY_NAME of os-release, kernel release": "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64".
// `os_release` is the text of the os-release file (empty when there is none).
std::string os_version_text(std::string_view os_release, std::string_view kernel_release);

}  // namespace runtime
