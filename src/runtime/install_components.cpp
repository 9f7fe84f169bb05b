/*
 * Installs system packages for component ids and confirms each by finding its program afterwards.
 * An id is mapped to a fixed package, the installer supplies the runs to try, and each run's exit
 * code and output are sorted into an outcome that becomes either a verification or a result code.
 * Some codes end the whole request, while others are held back until the remaining ids have been
 * tried. The runner, the wait and the diagnostic output come from the environment passed in, so
 * the flow does not depend on a particular one.
 */
#include "runtime/install_components.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/ascii_text.hpp"
#include "process/output_text.hpp"

namespace runtime {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kDirectTimeout{480};
// Covers the consent prompt as well as the install, since both happen within the one pkexec run.
constexpr std::chrono::seconds kElevatedTimeout{1200};
constexpr std::chrono::milliseconds kSecondLook{2000};
// pkexec's exits when the user dismissed the prompt or was not authorised.
constexpr int kPkexecNotAuthorized = 126;
constexpr int kPkexecDismissed = 127;

// The PDF engine is Debian's package of the engine `find_pdf_engine` tries first.
constexpr std::array<std::pair<std::string_view, InstallPackage>, 6> kPackages = {{
    {"media", {"ffmpeg", "ffmpeg"}},
    {"pandoc", {"pandoc", "pandoc"}},
    {"pdf-engine", {"texlive-xetex", "xelatex"}},
    {"image-backend", {"imagemagick", "magick"}},
    {"pdf-render", {"poppler-utils", "pdftoppm"}},
    {"pdf-to-word", {"poppler-utils", "pdftoppm"}},
}};

// Case-sensitive: callers lower the text first, and the words must be written in lower case.
bool contains_any(const std::string& text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return text.contains(word); });
}

std::string output_text(const process::CommandOutput& output) {
  // The newline keeps the end of stdout from joining the start of stderr into a phrase neither
  // contained.
  return process::lossy_utf8(output.stdout) + "\n" + process::lossy_utf8(output.stderr);
}

// Either a finished package (success) or a result code.
using AttemptResult = core::Expected<void>;

AttemptResult code(std::string_view text) { return core::fail_with_code(std::string(text)); }

AttemptResult elevated_attempt(const InstallAttempt& attempt, std::string_view program,
                               InstallEnvironment& environment) {
  auto run = environment.run(attempt.program, attempt.arguments, attempt.timeout);
  if (!run) return code("winget-launch-failed");
  std::string text = output_text(*run);
  std::string lowered = core::ascii_lower(text);
  // Refusals are checked before the general sorting, which has no words for them and would report
  // a plain install failure.
  if (run->status == kPkexecNotAuthorized || run->status == kPkexecDismissed) return code("winget-elevation-declined");
  if (contains_any(lowered, {"request dismissed", "not authorized", "canceled by the user", "cancelled by the user"})) {
    return code("winget-elevation-declined");
  }
  if (run->status == 0) return verify_installed_binary(program, environment);
  switch (classify_install_result(run->status, text)) {
    // Still reachable with a non-zero status, when the output says the package is already
    // installed.
    case InstallOutcome::Installed:
      return verify_installed_binary(program, environment);
    case InstallOutcome::Unavailable:
      return code("winget-unavailable");
    case InstallOutcome::NeedsElevation:
      return code("winget-elevation-declined");
    case InstallOutcome::Failed:
      break;
  }
  return code("winget-install-failed");
}

// The runs for one package, in order, until one gives its outcome.
AttemptResult install_package(const std::vector<InstallAttempt>& attempts, std::string_view program,
                              InstallEnvironment& environment) {
  for (const InstallAttempt& attempt : attempts) {
    // An elevated run is final: whatever it gives is the package's outcome. A direct run passes on
    // to the next attempt only after NeedsElevation or Failed.
    if (attempt.elevated) return elevated_attempt(attempt, program, environment);
    auto run = environment.run(attempt.program, attempt.arguments, attempt.timeout);
    if (!run) {
      // A timeout is told apart only by the wording of the runner's error, so that phrase and this
      // check must change together.
      return code(run.error().message.contains("did not finish within") ? "winget-install-timeout"
                                                                        : "winget-launch-failed");
    }
    std::string text = output_text(*run);
    InstallOutcome outcome = classify_install_result(run->status, text);
    if (outcome != InstallOutcome::Installed) {
      // The status is printed as unsigned hex: 100 appears as 0x00000064 and -1 as 0xffffffff.
      environment.diagnostic(fmt::format("{} 0x{:08x}: {}", environment.installer.name(),
                                         static_cast<std::uint32_t>(run->status), core::trim_ascii_space(text)));
    }
    if (outcome == InstallOutcome::Installed) return verify_installed_binary(program, environment);
    if (outcome == InstallOutcome::Unavailable) return code("winget-unavailable");
  }
  // The last run still needed rights or failed, and no elevated run was left to try.
  return code("winget-install-failed");
}

// Compares against the error's message, which holds the result code. A new code left out of this
// list is remembered instead of stopping the request.
bool ends_request(const std::string& result) {
  return result == "unsupported-runtime-component" || result == "winget-missing" || result == "winget-launch-failed" ||
         result == "winget-install-timeout" || result == "winget-unavailable";
}

}  // namespace

std::optional<InstallPackage> install_package_for(std::string_view id) {
  for (const auto& [component, package] : kPackages) {
    if (component == id) return package;
  }
  return std::nullopt;
}

bool has_install_package(std::string_view id) { return install_package_for(id).has_value(); }

InstallOutcome classify_install_result(std::int32_t exit_code, std::string_view output) {
  if (exit_code == 0) return InstallOutcome::Installed;
  std::string text = core::ascii_lower(output);
  // The order of these checks matters when output matches several groups. "Already installed" wins
  // over everything after it, and a rights problem wins over an unreachable source: "failed to
  // fetch" together with "permission denied" gives NeedsElevation.
  if (contains_any(text, {"is already the newest version", "already installed"})) return InstallOutcome::Installed;
  if (contains_any(text, {"are you root", "permission denied", "administrator", "elevation"})) {
    return InstallOutcome::NeedsElevation;
  }
  if (contains_any(text, {"unable to locate package", "has no installation candidate", "temporary failure resolving",
                          "could not resolve", "failed to fetch", "unable to connect", "network is unreachable"})) {
    return InstallOutcome::Unavailable;
  }
  return InstallOutcome::Failed;
}

std::optional<std::vector<InstallAttempt>> AptInstaller::attempts(std::string_view package) {
  auto apt_get = m_locator.find("apt-get");
  if (!apt_get) return std::nullopt;
  std::error_code error;
  fs::path absolute = fs::absolute(*apt_get, error);
  if (error) return std::nullopt;
  std::vector<std::string> arguments = {"install", "-y", "--no-install-recommends", std::string(package)};
  if (m_is_root) return std::vector{InstallAttempt{absolute, std::move(arguments), kDirectTimeout, false}};
  auto pkexec = m_locator.find("pkexec");
  if (!pkexec) return std::nullopt;
  // apt-get becomes pkexec's first argument, giving for example: pkexec /usr/bin/apt-get install
  // -y --no-install-recommends pandoc.
  arguments.insert(arguments.begin(), absolute.string());
  return std::vector{InstallAttempt{*pkexec, std::move(arguments), kElevatedTimeout, true}};
}

core::Expected<void> verify_installed_binary(std::string_view program, InstallEnvironment& environment) {
  for (int look = 0; look < 2; ++look) {
    if (look > 0) environment.wait(kSecondLook);
    // Cleared before each look, so the search does not answer from results cached before the
    // install.
    environment.locator.clear_cache();
    if (environment.locator.find(program)) return {};
  }
  return core::fail_with_code("winget-install-missing-binary");
}

core::Expected<void> install_components(const std::vector<std::string>& ids, InstallEnvironment& environment) {
  std::vector<std::string_view> installed;
  std::optional<core::Error> remembered;
  for (const std::string& id : ids) {
    auto package = install_package_for(id);
    // Ids are checked as their turn comes, so packages for earlier ids may already be installed
    // when an unknown one ends the request.
    if (!package) return core::fail_with_code("unsupported-runtime-component");
    // Two ids can share a package: after pdf-render succeeds, pdf-to-word is skipped because both
    // need poppler-utils. Only successes are listed, so a package that failed is tried again for
    // the second id.
    if (std::find(installed.begin(), installed.end(), package->package) != installed.end()) continue;
    auto attempts = environment.installer.attempts(package->package);
    if (!attempts) return core::fail_with_code("winget-missing");
    auto result = install_package(*attempts, package->program, environment);
    if (result) {
      installed.push_back(package->package);
    } else if (ends_request(result.error().message)) {
      // Returned even when an earlier failure is remembered, so a request-ending code takes
      // precedence over it.
      return result;
    } else if (!remembered) {
      remembered = result.error();
    }
  }
  if (remembered) return std::unexpected(*remembered);
  return {};
}

core::Expected<void> install_components(const std::vector<std::string>& ids) {
  AptInstaller installer(process_tool_locator(), ::geteuid() == 0);
  // The installer and the environment share one locator, so clearing its cache during verification
  // also affects the next search for apt-get.
  InstallEnvironment environment{.installer = installer, .locator = process_tool_locator()};
  return install_components(ids, environment);
}

}  // namespace runtime
