/*
 * Replaces the running program with a downloaded release. The path runs from the stored status,
 * through a second verification of the installer, to a shell script that is written into the
 * updates folder and spawned in a session of its own. This process then ends after a short delay,
 * and that end is what the script waits for. The script gets its values as text when it is built,
 * so it shares no state with this process afterwards. An error at any step comes back before the
 * exit is scheduled, so the program keeps running.
 */
#include "update/handoff.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/utf8_text.hpp"
#include "update/artifact.hpp"

extern char** environ;

namespace update {
namespace {

// install_update returns before this has passed, so its result can still reach the caller. The
// script copes with the delay because it polls the process.
constexpr auto kExitDelay = std::chrono::milliseconds(600);

// One sh word that stands for `text` exactly: single quotes, each ' inside as '\''.
std::string sh_word(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Inside single quotes sh expands nothing, so only ' needs care: close the quotes, add an
      // escaped quote, open them again. The text it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Changes ASCII letters only. The script compares digests as exact strings and sha256sum prints
// lower case, while a manifest may give its digest in upper case.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void exit_for_update(const std::function<void()>& exit_app) {
  // The thread holds its own copy of `exit_app`, since the caller's reference may be gone when the
  // delay ends.
  std::thread([exit_app] {
    std::this_thread::sleep_for(kExitDelay);
    exit_app();
  }).detach();
}

}  // namespace

std::filesystem::path install_record_path() {
  auto folder = core::app_config_dir();
  return (folder ? *folder : std::filesystem::path()) / "install-directory";
}

std::filesystem::path default_install_target() {
  auto home = core::home_dir();
  const char* data = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME counts: /data gives /data/kelto/kelto, while an unset, empty or
  // relative value falls back to .local/share in the home folder.
  std::filesystem::path base = data && *data == '/' ? std::filesystem::path(data)
                                                    : (home ? *home : std::filesystem::path("/")) / ".local" / "share";
  return base / "kelto" / "kelto";
}

std::string handoff_script(const Handoff& handoff) {
  // The arguments fill the {} places in order, so both lists must change together, and any other
  // brace in the script would have to be doubled. The wait loop ends when the status file is gone
  // or shows state Z, a process that has ended but was not yet reaped by its parent.
  return fmt::format(
      R"sh(#!/bin/sh
WAIT_FOR={}
INSTALLER={}
EXPECTED_SHA256={}
LOG={}
RECORD={}
TARGET={}
echo "handoff started $(date)" >> "$LOG"
TRIES=0
while grep -q '^State:[[:space:]]*[^Z[:space:]]' "/proc/$WAIT_FOR/status" 2>/dev/null && [ "$TRIES" -lt 100 ]; do
  TRIES=$((TRIES + 1))
  sleep 1
done
# The installer writes the folder it installed into; without that record the default stands.
if [ -r "$RECORD" ] && IFS= read -r FOLDER < "$RECORD" && [ -n "$FOLDER" ]; then
  TARGET="$FOLDER/kelto"
fi
# Only the installer that was verified runs: its digest is checked again right before.
FOUND=$(sha256sum < "$INSTALLER" 2>/dev/null | cut -d ' ' -f 1)
if [ "$FOUND" != "$EXPECTED_SHA256" ]; then
  echo "installer changed: expected $EXPECTED_SHA256, found $FOUND" >> "$LOG"
  exit 1
fi
"$INSTALLER" /S < /dev/null >> "$LOG" 2>&1
CODE=$?
if [ "$CODE" -ne 0 ]; then
  echo "installer exited with $CODE" >> "$LOG"
fi
if [ -x "$TARGET" ]; then
  setsid "$TARGET" < /dev/null > /dev/null 2>&1 &
else
  echo "target missing: $TARGET" >> "$LOG"
fi
)sh",
      sh_word(std::to_string(handoff.wait_for)), sh_word(handoff.installer.native()), sh_word(handoff.sha256),
      sh_word(handoff.log.native()), sh_word(handoff.install_record.native()),
      sh_word(handoff.default_target.native()));
}

core::Expected<void> launch_update_handoff(std::string_view file_name, const std::string& text) {
  auto folder = updates_folder();
  if (!folder) return std::unexpected(folder.error());
  // Unlinking drops only the name, so a shell still reading an earlier script keeps its old file
  // while the new text goes into another.
  std::filesystem::path script = *folder / file_name;
  ::unlink(script.c_str());
  auto written = core::write_new_file(script, text);
  if (!written) return core::fail(core::os_error_text(written.error()));

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_init(&actions);
  // A session of its own: neither the end of this process nor a signal to its group reaches it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  std::string shell = "/bin/sh";
  std::string path = script.native();
  // The script is an argument of /bin/sh, so it needs no execute permission.
  char* argv[] = {shell.data(), path.data(), nullptr};
  pid_t pid = 0;
  int failed = posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so errno is not consulted. Success means only
  // that the shell was started; what fails inside the script shows in its log.
  if (failed != 0) return core::fail("Could not start the updater: " + core::os_error_text(failed));
  return {};
}

core::Expected<void> install_update(const std::filesystem::path& installer, std::string_view sha256, std::uint64_t size,
                                    pid_t wait_for, const std::function<void()>& exit_app) {
  auto folder = updates_folder();
  if (!folder) return std::unexpected(folder.error());
  if (auto verified = verify_downloaded_update(installer, size, sha256); !verified) {
    ::unlink(installer.c_str());
    return core::fail("The downloaded update no longer matches the manifest. It was discarded: " +
                      verified.error().message);
  }
  Handoff handoff{
      wait_for, installer, lower(sha256), *folder / "handoff.log", install_record_path(), default_install_target()};
  if (auto launched = launch_update_handoff("Kelto-update.sh", handoff_script(handoff)); !launched) return launched;
  exit_for_update(exit_app);
  return {};
}

core::Expected<void> install_stored_update(UpdateState& state, std::string_view release_key, pid_t wait_for,
                                           const std::function<void()>& exit_app) {
  auto status = state.status();
  if (!status || status->state != "ready" || !status->path) return core::fail("Download and verify an update first.");
  // install_update does not ask for a key, so this is where a build without one is stopped.
  if (core::is_blank(release_key)) {
    return core::fail("This build carries no release key, so it does not install updates.");
  }
  std::filesystem::path installer(*status->path);
  auto folder = updates_folder();
  if (!folder) return std::unexpected(folder.error());
  std::string name = installer.filename().string();
  // Paths are compared element by element without resolving links: with the folder /u/updates, the
  // file /u/updates/sub/x has another parent and is refused.
  if (installer.parent_path() != *folder || !is_safe_artifact_name(name)) {
    return core::fail("The downloaded update is not in the updates folder.");
  }
  return install_update(installer, status->sha256, status->size, wait_for, exit_app);
}

}  // namespace update
