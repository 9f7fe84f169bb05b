#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "update/update_state.hpp"

namespace update {

// What the hand-off script needs to know. The installer is an executable that takes "/S",
// installs without asking, and writes the folder it installed into to `install_record`; the
// program started afterwards is "kelto" in that folder, else `default_target`.
struct Handoff {
  pid_t wait_for = 0;
  std::filesystem::path installer;
  std::string sha256;  // lower case
  std::filesystem::path log;
  std::filesystem::path install_record;
  std::filesystem::path default_target;
};

// The file the installer writes its folder to, and where Kelto lies when it has not.
std::filesystem::path install_record_path();
std::filesystem::path default_install_target();

// The text of the POSIX sh script: wait for the process to end (at most 100 tries a second
// apart), check the installer's SHA-256 once more, run it with "/S", start the installed program
// detached, and log what went wrong. Every value stands single-quoted.
std::string handoff_script(const Handoff& handoff);

// Writes `text` as `file_name` in the updates folder and starts it detached, in a session of
// its own, so that it outlives this process.
core::Expected<void> launch_update_handoff(std::string_view file_name, const std::string& text);

// Verifies the installer again (deleting it when it no longer matches), hands over to the
// script and asks `exit_app` to end the program 600 ms later.
core::Expected<void> install_update(const std::filesystem::path& installer, std::string_view sha256, std::uint64_t size,
                                    pid_t wait_for, const std::function<void()>& exit_app);

// `update_install`: the stored "ready" status's installer, which must lie directly in the updates
// folder under a safe name, in a build that carries a release key.
core::Expected<void> install_stored_update(UpdateState& state, std::string_view release_key, pid_t wait_for,
                                           const std::function<void()>& exit_app);

}  // namespace update
