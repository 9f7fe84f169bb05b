/*
 * Makes one copy of the program per user the running one and passes later launches on to it.
 * claim_instance takes a file lock in a private folder and tries to connect to a Unix socket
 * there: if that works, it sends the launch as one line of JSON and returns Forwarded, otherwise
 * it binds the socket itself and returns an InstanceServer. The server's serve then accepts
 * connections on a background thread, where receive checks the sender, reads the line and hands
 * the decoded launch to a callback. Sender and receiver share the encode and decode pair, so a
 * change to one format needs the same change in the other.
 */
#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/folders.hpp"
#include "core/json.hpp"
#include "core/log.hpp"

namespace shell {

namespace {

constexpr std::size_t kMaxMessage = 1 << 20;
// Limits each wait for more bytes, so that a client which connects and stays silent does not hold
// up the launches queued behind it.
constexpr int kReadTimeoutMs = 2000;

// Closes its descriptor on every way out, early error returns included. release hands the
// descriptor to a new owner and leaves -1, which the destructor skips.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  int release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

core::Expected<void> ensure_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return core::os_error("Could not create " + folder.string() + ": ", errno);
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link in the folder's place fails the folder test
  // even when it points to one.
  if (::lstat(folder.c_str(), &info) != 0) return core::os_error("Could not read " + folder.string() + ": ", errno);
  if (!S_ISDIR(info.st_mode)) return core::fail(folder.string() + " is not a folder.");
  if (info.st_uid != ::getuid()) return core::fail(folder.string() + " belongs to another user.");
  // Any group or other bit counts: 0755 & 077 is 055, so the mode is set to 0700. A folder that
  // existed before may have been made with wider rights.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return core::os_error("Could not make " + folder.string() + " private: ", errno);
  }
  return {};
}

core::Expected<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equality is refused too, because the copy below includes the terminating NUL.
  if (path.native().size() >= sizeof(address.sun_path)) {
    return core::fail("The single-instance socket path is too long: " + path.string());
  }
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

core::Expected<void> write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a receiver that hangs up into an EPIPE error instead of a SIGPIPE that
    // would end the process. A send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return core::os_error("Could not reach the running Kelto: ", errno);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::string encode(const Launch& launch) {
  core::Json json{{"args", launch.args}, {"cwd", launch.cwd}};
  if (!launch.startup_id.empty()) json["startupId"] = launch.startup_id;
  // The newline marks the end of the message. JSON escapes line breaks inside strings, so an
  // argument that contains one cannot end it early.
  return core::to_compact(json) + "\n";
}

core::Expected<Launch> decode(const std::string& text) {
  auto json = core::parse_json(text);
  if (!json) return std::unexpected(json.error());
  auto reader = core::FieldReader::open(*json, "struct Launch");
  if (!reader) return std::unexpected(reader.error());
  auto args = reader->required("args", core::decode_string_array);
  if (!args) return std::unexpected(args.error());
  auto cwd = reader->required("cwd", core::decode_string);
  if (!cwd) return std::unexpected(cwd.error());
  auto startup_id = reader->optional("startupId", core::decode_string);
  if (!startup_id) return std::unexpected(startup_id.error());
  return Launch{std::move(*args), std::move(*cwd), startup_id->value_or("")};
}

}  // namespace

InstanceServer::InstanceServer(InstanceServer&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

InstanceServer::~InstanceServer() {
  if (m_fd >= 0) ::close(m_fd);
}

// Blocks until a valid launch arrives. Whatever is wrong with a single client, be it another user,
// silence, an incomplete line or bad JSON, drops that client and waits for the next; only a
// failing accept is returned as an error.
core::Expected<Launch> InstanceServer::receive() {
  while (true) {
    Fd client(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (client.get() < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return core::os_error("Could not accept a later launch: ", errno);
    }
    // Only this user's own launches count, though the folder is private already.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(client.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) continue;

    std::string message;
    char buffer[4096];
    bool complete = false;
    while (message.size() < kMaxMessage) {
      pollfd wait{client.get(), POLLIN, 0};
      if (::poll(&wait, 1, kReadTimeoutMs) <= 0) break;
      ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      message.append(buffer, static_cast<std::size_t>(n));
      if (message.back() == '\n') {
        complete = true;
        break;
      }
    }
    if (!complete) continue;
    message.pop_back();
    auto launch = decode(message);
    if (!launch) continue;
    return launch;
  }
}

void InstanceServer::serve(std::function<void(Launch)> on_launch) {
  // The thread's own server takes the descriptor, leaving this object with -1, so it may be
  // destroyed while the thread still listens. The callback runs on that thread, not on the
  // caller's.
  int fd = std::exchange(m_fd, -1);
  std::thread([fd, on_launch = std::move(on_launch)] {
    InstanceServer server(fd);
    while (true) {
      auto launch = server.receive();
      if (!launch) {
        core::log_line(launch.error().message);
        return;
      }
      on_launch(std::move(*launch));
    }
  }).detach();
}

core::Expected<std::variant<InstanceServer, Forwarded>> claim_instance(const std::filesystem::path& folder,
                                                                       const Launch& launch) {
  auto made = ensure_private_folder(folder);
  if (!made) return std::unexpected(made.error());
  auto address = socket_address(folder / "instance.sock");
  if (!address) return std::unexpected(address.error());

  // Two launches at once: the lock makes one of them the running copy and the other its guest.
  std::filesystem::path lock_path = folder / "instance.lock";
  // The lock is held until this function returns and covers everything from connect to listen. Of
  // two launches at once, the second waits, then finds the first already listening and forwards to
  // it, even if serve has not been called yet.
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return core::os_error("Could not open " + lock_path.string() + ": ", errno);
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return core::os_error("Could not lock " + lock_path.string() + ": ", errno);
  }

  Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (client.get() < 0) return core::os_error("Could not make a socket: ", errno);
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
    auto sent = write_all(client.get(), encode(launch));
    if (!sent) return std::unexpected(sent.error());
    return Forwarded{};
  }
  // ENOENT means no socket file, ECONNREFUSED one without a listener. With any other error a copy
  // may still be running, so its socket is left in place. The removal that follows is needed
  // because bind fails on an existing path.
  if (errno != ECONNREFUSED && errno != ENOENT) return core::os_error("Could not reach the running Kelto: ", errno);

  // Nobody listens: a socket left by a copy that ended is removed.
  ::unlink(address->sun_path);
  Fd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (server.get() < 0) return core::os_error("Could not make a socket: ", errno);
  if (::bind(server.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return core::os_error("Could not listen on " + std::string(address->sun_path) + ": ", errno);
  }
  if (::listen(server.get(), 8) != 0) return core::os_error("Could not listen for later launches: ", errno);
  return InstanceServer(server.release());
}

core::Expected<std::filesystem::path> instance_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is ignored, since it would depend on the working directory and two launches
  // could then miss each other.
  if (runtime && *runtime && std::filesystem::path(runtime).is_absolute()) {
    return std::filesystem::path(runtime) / core::kAppIdentifier;
  }
  auto temp = core::user_temp_dir();
  if (!temp) return std::unexpected(temp.error());
  return *temp / core::kAppIdentifier;
}

}  // namespace shell
