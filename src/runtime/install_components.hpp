#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "core/log.hpp"
#include "process/runner.hpp"
#include "runtime/tool_locator.hpp"

namespace runtime {

// The system package the installer asks for behind a component id, and the program that must be
// findable once it is in. The names are fixed here: nothing the page sends reaches a command line.
struct InstallPackage {
  std::string_view package;
  std::string_view program;
};

// media, pandoc, pdf-engine, image-backend, pdf-render and pdf-to-word; none for any other id.
std::optional<InstallPackage> install_package_for(std::string_view id);
bool has_install_package(std::string_view id);

// How one package-manager run went.
enum class InstallOutcome { Installed, Unavailable, NeedsElevation, Failed };

// Sorts a package-manager run by its exit code and then by words in its output.
InstallOutcome classify_install_result(std::int32_t exit_code, std::string_view output);

// One run of the package manager; an elevated run goes through the system's consent prompt.
struct InstallAttempt {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::chrono::seconds timeout;
  bool elevated = false;
};

// The package manager behind the installs.
class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // Names the package manager in the diagnostic line.
  virtual std::string_view name() const = 0;
  // The runs to try for one package, in order, or none when the package manager or a way to
  // get the rights it needs is missing.
  virtual std::optional<std::vector<InstallAttempt>> attempts(std::string_view package) = 0;
};

// apt-get with --no-install-recommends: run directly when Kelto runs as root, otherwise through
// pkexec with apt-get's absolute path and fixed arguments, never through a shell.
class AptInstaller final : public PackageInstaller {
 public:
  AptInstaller(ToolLocator& locator, bool is_root) : m_locator(locator), m_is_root(is_root) {}
  std::string_view name() const override { return "apt-get"; }
  std::optional<std::vector<InstallAttempt>> attempts(std::string_view package) override;

 private:
  ToolLocator& m_locator;
  bool m_is_root;
};

using CommandRunner = std::function<core::Expected<process::CommandOutput>(
    const std::filesystem::path&, const std::vector<std::string>&, std::chrono::seconds)>;

// What `install_components` works with; the defaults are the real ones.
struct InstallEnvironment {
  PackageInstaller& installer;
  ToolLocator& locator;
  CommandRunner run = process::run_command_below_normal;
  std::function<void(std::chrono::milliseconds)> wait = [](std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
  };
  std::function<void(const std::string&)> diagnostic = [](const std::string& line) { core::log_line(line); };
};

// Installs the program behind each id in order. Fails with the page's result code:
// "unsupported-runtime-component", "winget-missing", "winget-launch-failed",
// "winget-install-timeout" and "winget-unavailable" end the request at once;
// "winget-elevation-declined", "winget-install-failed" and "winget-install-missing-binary" are
// remembered (the first one) while the remaining ids are tried. An empty list is a success.
core::Expected<void> install_components(const std::vector<std::string>& ids, InstallEnvironment& environment);

// With apt-get, the process's tool locator and the real runner.
core::Expected<void> install_components(const std::vector<std::string>& ids);

// Success once `program` is found again, looking a second time after 2 s; else
// "winget-install-missing-binary".
core::Expected<void> verify_installed_binary(std::string_view program, InstallEnvironment& environment);

}  // namespace runtime
