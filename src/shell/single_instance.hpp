#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/error.hpp"

namespace shell {

// What a later launch hands to the running copy.
struct Launch {
  std::vector<std::string> args;
  std::string cwd;
  // The launcher's startup-notification id (DESKTOP_STARTUP_ID); the running copy completes it.
  std::string startup_id;
};

// The launch went to the copy that runs already.
struct Forwarded {};

// The running copy's end of the single-instance channel: a Unix socket in a folder of this user
// alone. Later launches connect, hand over their arguments and end.
class InstanceServer {
 public:
  InstanceServer(InstanceServer&&) noexcept;
  InstanceServer& operator=(InstanceServer&&) = delete;
  ~InstanceServer();

  // Hears each later launch on a thread of its own, for the life of the process.
  void serve(std::function<void(Launch)> on_launch);

  // Accepts and reads one waiting launch; blocks until one connects.
  core::Expected<Launch> receive();

 private:
  friend core::Expected<std::variant<InstanceServer, Forwarded>> claim_instance(const std::filesystem::path&,
                                                                                const Launch&);
  explicit InstanceServer(int fd) : m_fd(fd) {}
  int m_fd;
};

// Becomes the running copy (socket `folder`/instance.sock), or hands `launch` to the one that runs.
// The folder is made with mode 0700 and must belong to this user.
core::Expected<std::variant<InstanceServer, Forwarded>> claim_instance(const std::filesystem::path& folder,
                                                                       const Launch& launch);

// $XDG_RUNTIME_DIR/app.vam.kelto, else the per-user temporary folder.
core::Expected<std::filesystem::path> instance_folder();

}  // namespace shell
