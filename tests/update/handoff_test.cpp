/*
 * Runs the handoff to an installer with real processes: a shell script plays the installer,
 * `sleep` plays the program being replaced, and marker files show what has run. A test writes the
 * installer, passes its digest and size to install_update, then polls for markers or log lines,
 * because the work goes on after the call has returned. The last test covers
 * install_stored_update, which decides from the stored status and the release key whether an
 * install may begin.
 */
#include "update/handoff.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "update/update_fixture.hpp"

namespace update {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Looks every 20 ms. The look after the loop catches a file that appeared during the last sleep.
bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return std::filesystem::exists(path);
}

class Handoff : public ::testing::Test, public test::UpdateFixture {
 protected:
  void SetUp() override {
    // A blank and a quote in the installed program's path: the script must keep both.
    ::setenv("XDG_DATA_HOME", (home.root() / "data 'x'").c_str(), 1);
    ASSERT_TRUE(updates_folder());
    installer = updates() / installer_name;
  }

  // A fake installer: takes "/S", puts a fake Kelto at `target` that leaves a marker when
  // started, leaves a marker of its own and exits with `code`.
  void write_installer(const std::filesystem::path& target, int code) {
    // A wrong argument ends the script with 9 before any marker is left. The program is in place
    // before the installed marker is written, and `code` is returned only after that, so a failing
    // installer still leaves a program to start. The path of the started marker stands inside a
    // single-quoted shell string, so it must hold no single quote; that is why it cannot lie in
    // the data folder set above.
    test::write_text(installer, fmt::format(R"(#!/bin/sh
[ "$1" = /S ] || exit 9
mkdir -p "{0}"
printf '#!/bin/sh\necho started > "{2}"\n' > "{0}/kelto"
chmod +x "{0}/kelto"
echo installed > "{1}"
exit {3}
)",
                                            target.parent_path().string(), installed_marker().string(),
                                            started_marker().string(), code));
    std::filesystem::permissions(installer, std::filesystem::perms::owner_all);
    // Taken from the finished script, since install_update compares the file with both. A test
    // that rewrites the installer afterwards makes them stale.
    digest = *sha256_file_hex(installer);
    size = std::filesystem::file_size(installer);
  }
  std::filesystem::path installed_marker() const { return home.root() / "installed"; }
  std::filesystem::path started_marker() const { return home.root() / "started"; }
  std::string log_text() const { return test::slurp(updates() / "handoff.log"); }

  // A process that ends soon, standing for this program.
  pid_t short_lived() {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execlp("sleep", "sleep", "0.3", nullptr);
      ::_exit(127);
    }
    children.push_back(pid);
    return pid;
  }
  void TearDown() override {
    // Until it is reaped here, an ended child keeps its process id as a zombie, so the handoff
    // cannot count on the id disappearing.
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    ::unsetenv("XDG_DATA_HOME");
  }

  std::filesystem::path installer;
  std::string digest;
  std::uint64_t size = 0;
  std::vector<pid_t> children;
};

TEST_F(Handoff, InstallsAfterTheProgramEndedAndStartsTheNewOne) {
  write_installer(default_install_target(), 0);
  // Atomic because the callback runs on another thread while the test waits.
  std::atomic<bool> exited = false;
  auto started_at = Clock::now();
  std::atomic<long long> exit_after_ms = 0;
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto installed = install_update(installer, upper, size, short_lived(), [&] {
    exit_after_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_at).count();
    exited = true;
  });
  ASSERT_TRUE(installed) << installed.error().message;
  // The call returns before the callback comes, so its caller still has time to answer. The delay
  // is measured from before the call and must reach 550 ms.
  EXPECT_FALSE(exited);
  ASSERT_TRUE(wait_for_file(started_marker(), 5s)) << log_text();
  EXPECT_TRUE(exited);
  EXPECT_GE(exit_after_ms, 550);
  EXPECT_TRUE(std::filesystem::exists(installed_marker()));
  EXPECT_TRUE(log_text().starts_with("handoff started")) << log_text();
  // An exit line is logged for a failure, not for status 0.
  EXPECT_EQ(log_text().find("installer exited"), std::string::npos) << log_text();
  EXPECT_TRUE(std::filesystem::exists(updates() / "Kelto-update.sh"));
}

TEST_F(Handoff, AFailingInstallerIsLoggedAndTheRecordedFolderIsUsed) {
  std::filesystem::path folder = home.root() / "elsewhere";
  std::filesystem::create_directories(install_record_path().parent_path());
  // The record ends in a line break that must not become part of the folder's name. The program is
  // expected as "kelto" in that folder.
  test::write_text(install_record_path(), folder.string() + "\n");
  write_installer(folder / "kelto", 1);
  ASSERT_TRUE(install_update(installer, digest, size, short_lived(), [] {}));
  // The started marker shows that the program is started although the installer returned 1.
  ASSERT_TRUE(wait_for_file(started_marker(), 5s)) << log_text();
  EXPECT_NE(log_text().find("installer exited with 1"), std::string::npos) << log_text();
}

TEST_F(Handoff, AMissingProgramIsLogged) {
  write_installer(home.root() / "not-the-target" / "kelto", 0);
  ASSERT_TRUE(install_update(installer, digest, size, short_lived(), [] {}));
  ASSERT_TRUE(wait_for_file(installed_marker(), 5s));
  // The installer leaves its marker before it exits, so the log line about the target can come
  // later and has to be polled for.
  auto end = Clock::now() + 5s;
  while (log_text().find("target missing:") == std::string::npos && Clock::now() < end)
    std::this_thread::sleep_for(20ms);
  EXPECT_NE(log_text().find("target missing: " + default_install_target().string()), std::string::npos) << log_text();
}

TEST_F(Handoff, AnInstallerChangedSinceTheDownloadIsDiscardedAndNothingRuns) {
  write_installer(default_install_target(), 0);
  std::string content = test::slurp(installer);
  // Swaps the final line break for a tab. The size stays the same and the script could still run,
  // so only the digest gives the change away.
  content.back() = '\t';
  test::write_text(installer, content);
  const std::string changed = *sha256_file_hex(installer);
  bool exited = false;
  auto installed = install_update(installer, digest, size, short_lived(), [&] { exited = true; });
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message,
            "The downloaded update no longer matches the manifest. It was discarded: The downloaded update changed "
            "after verification: expected " +
                digest + ", found " + changed + ".");
  EXPECT_FALSE(std::filesystem::exists(installer));
  EXPECT_FALSE(std::filesystem::exists(updates() / "Kelto-update.sh"));
  // Longer than the 550 ms the callback is held back after a good start, so a late one would show.
  std::this_thread::sleep_for(700ms);
  EXPECT_FALSE(exited);
}

TEST_F(Handoff, OnlyAReadyInstallerOfTheUpdatesFolderInAKeyedBuildIsInstalled) {
  write_installer(default_install_target(), 0);
  const std::string key = signer.public_key_hex();
  // A success comes back as text too, so an install that should have been refused fails the
  // comparison with a readable value.
  auto refused = [&](std::string_view release_key) {
    auto installed = install_stored_update(state, release_key, ::getpid(), [] {});
    return installed ? std::string("installed") : installed.error().message;
  };
  EXPECT_EQ(refused(key), "Download and verify an update first.");
  // The same status is built up step by step, and each step removes one reason for refusal: first
  // the state, then the missing path. The order matters, as the later steps rely on what the
  // earlier ones set.
  UpdateStatus status;
  status.state = "available";
  status.sha256 = digest;
  status.size = size;
  state.store_status(status);
  EXPECT_EQ(refused(key), "Download and verify an update first.");
  status.state = "ready";
  state.store_status(status);
  EXPECT_EQ(refused(key), "Download and verify an update first.");
  status.path = installer.string();
  state.store_status(status);
  EXPECT_EQ(refused(""), "This build carries no release key, so it does not install updates.");
  // Same name and same bytes in another folder, so only the place can be the reason.
  std::filesystem::copy_file(installer, temp() / installer_name);
  status.path = (temp() / installer_name).string();
  state.store_status(status);
  EXPECT_EQ(refused(key), "The downloaded update is not in the updates folder.");
  EXPECT_FALSE(std::filesystem::exists(updates() / "Kelto-update.sh"));
}

}  // namespace
}  // namespace update
