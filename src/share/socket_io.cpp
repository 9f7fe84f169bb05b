/*
 * Wraps blocking IPv4 TCP sockets in owning types that turn errno into IoError values. Connections
 * come from connect_to or Listener::accept, and each closes its descriptor when destroyed, also on
 * early error returns. Reads and writes loop over partial transfers and signal interruptions.
 * Addresses are kept in host byte order and converted only at the system calls.
 */
#include "share/socket_io.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace share {
namespace {

// The flag marks a time-out: a socket with a receive or send time-out reports EAGAIN when it runs
// out.
IoError io_error(int code) { return IoError{io_error_text(code), code == EAGAIN || code == EWOULDBLOCK, code}; }

// 1500 ms becomes 1 s and 500000 µs. A zero value means no time-out to the socket options.
timeval to_timeval(std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return value;
}

IoExpected<void> set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
  timeval value = to_timeval(timeout);
  if (setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) != 0) return std::unexpected(io_error(errno));
  return {};
}

}  // namespace

std::string io_error_text(int code) { return core::os_error_text(code); }

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    m_fd = other.m_fd;
    m_peer = other.m_peer;
    // Leaves one owner, so the descriptor is closed once.
    other.m_fd = -1;
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  if (m_fd >= 0) ::close(m_fd);
  // Makes a second close harmless; the number may by then belong to another open file.
  m_fd = -1;
}

// The limit applies to each recv, not to a whole read_exact; read_exact_by bounds the total wait.
IoExpected<void> Connection::set_read_timeout(std::chrono::milliseconds timeout) {
  return set_timeout(m_fd, SO_RCVTIMEO, timeout);
}

IoExpected<void> Connection::set_write_timeout(std::chrono::milliseconds timeout) {
  return set_timeout(m_fd, SO_SNDTIMEO, timeout);
}

// For a non-zero size, a result of 0 means the peer has ended its sending side.
IoExpected<std::size_t> Connection::read_some(void* data, std::size_t size) {
  while (true) {
    ssize_t got = ::recv(m_fd, data, size, 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    return std::unexpected(io_error(errno));
  }
}

IoExpected<void> Connection::read_exact(void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    auto got = read_some(bytes + done, size - done);
    if (!got) return std::unexpected(got.error());
    // The stream ended before the buffer was full; the bytes read so far stay in the buffer.
    if (*got == 0) return std::unexpected(IoError{kFillError, false});
    done += *got;
  }
  return {};
}

// Takes what is there, then polls for the time left until the deadline. Each pass computes that
// time anew, so neither slow pieces nor interruptions restart the limit. A time-out is reported as
// EAGAIN, like that of a plain read.
IoExpected<void> Connection::read_exact_by(void* data, std::size_t size,
                                           std::chrono::steady_clock::time_point deadline) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // What has arrived already is taken without a wait.
    ssize_t got = ::recv(m_fd, bytes + done, size - done, MSG_DONTWAIT);
    if (got == 0) return std::unexpected(IoError{kFillError, false});
    if (got > 0) {
      done += static_cast<std::size_t>(got);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(io_error(errno));
    // Rounded up, so 0.4 ms left waits 1 ms instead of counting as expired.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::unexpected(io_error(EAGAIN));
    pollfd waiting{m_fd, POLLIN, 0};
    // One poll waits at most 60 s: with 90 s left, it waits 60 s, and the next pass takes the
    // remaining 30 s.
    int ready = ::poll(&waiting, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    // A passed deadline is told by the next pass, once nothing more has arrived.
    if (ready == 0 && left.count() > 60000) continue;
    if (ready == 0) return std::unexpected(io_error(EAGAIN));
  }
  return {};
}

IoExpected<void> Connection::write_all(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that would end the process. On failure, part of the data may already have been sent.
    ssize_t sent = ::send(m_fd, bytes + done, size - done, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    if (sent == 0) return std::unexpected(IoError{kWriteError, false});
    done += static_cast<std::size_t>(sent);
  }
  return {};
}

// Best effort: a failed write is not reported to the caller.
void Connection::write_byte(std::uint8_t byte) { (void)write_all(&byte, 1); }

IoExpected<Connection> connect_to(Ipv4 address, std::uint16_t port, std::chrono::milliseconds timeout) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(io_error(errno));
  Connection connection(fd);
  connection.set_peer(address);
  // Without Nagle's delay, small writes go out at once.
  int on = 1;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A blocking connect waits at most the write time-out.
  if (auto set = connection.set_write_timeout(timeout); !set) return std::unexpected(set.error());
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = htonl(address);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return connection;
  // On Linux a blocking connect that exceeds the send time-out fails with EINPROGRESS, so it is
  // reported as ETIMEDOUT.
  if (errno != EINTR) return std::unexpected(io_error(errno == EINPROGRESS ? ETIMEDOUT : errno));
  // Interrupted, the attempt goes on without us: wait for its end.
  pollfd waiting{fd, POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return std::unexpected(io_error(errno));
  if (ready == 0) return std::unexpected(io_error(ETIMEDOUT));
  // A socket also turns writable when its connect failed; SO_ERROR holds the real outcome.
  int failure = 0;
  socklen_t length = sizeof failure;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) return std::unexpected(io_error(errno));
  if (failure != 0) return std::unexpected(io_error(failure));
  return connection;
}

Listener::~Listener() {
  if (m_fd >= 0) ::close(m_fd);
}

// Port 0 lets the kernel pick a free port, which port() reads back. On failure the local listener
// closes the socket.
core::Expected<Listener> Listener::bind_any(int backlog) {
  Listener listener;
  listener.m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener.m_fd < 0) return core::fail(io_error_text(errno));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = 0;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(listener.m_fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    return core::fail(io_error_text(errno));
  }
  if (::listen(listener.m_fd, backlog) != 0) return core::fail(io_error_text(errno));
  return listener;
}

// Returns 0 when the address cannot be read.
std::uint16_t Listener::port() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

// An interrupted accept is returned as an error, not retried here.
IoExpected<Connection> Listener::accept() {
  sockaddr_in remote{};
  socklen_t length = sizeof remote;
  int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_CLOEXEC);
  if (fd < 0) return std::unexpected(io_error(errno));
  Connection connection(fd);
  connection.set_peer(ntohl(remote.sin_addr.s_addr));
  return connection;
}

// Shuts down without closing: a blocked accept returns with an error on Linux, while the
// descriptor number stays reserved until the destructor, so the accepting thread cannot hit a
// reused one.
void Listener::shut_down() {
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

}  // namespace share
