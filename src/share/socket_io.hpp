#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.hpp"
#include "share/beacon.hpp"

namespace share {

// The texts of the two conditions the reading and writing layer raises itself.
inline constexpr const char* kFillError = "failed to fill whole buffer";
inline constexpr const char* kWriteError = "failed to write whole buffer";

// The display text of an errno value: "Connection refused (os error 111)".
std::string io_error_text(int code);

// A failed socket call: the text, and whether it was a read or write time-out.
struct IoError {
  std::string text;
  bool timed_out = false;
  int code = 0;  // the errno value, 0 for the layer's own conditions
};

template <class T>
using IoExpected = std::expected<T, IoError>;

// A connected TCP stream over a file descriptor it owns; reads and writes block up to the time-outs
// set on it.
class Connection {
 public:
  Connection() = default;
  explicit Connection(int fd) : m_fd(fd) {}
  Connection(Connection&& other) noexcept : m_fd(other.m_fd), m_peer(other.m_peer) { other.m_fd = -1; }
  Connection& operator=(Connection&& other) noexcept;
  ~Connection();

  int fd() const { return m_fd; }
  bool is_open() const { return m_fd >= 0; }
  void close();

  IoExpected<void> set_read_timeout(std::chrono::milliseconds timeout);
  IoExpected<void> set_write_timeout(std::chrono::milliseconds timeout);
  // Reads up to `size` bytes; 0 at the end of the stream.
  IoExpected<std::size_t> read_some(void* data, std::size_t size);
  // Exactly `size` bytes; the end of the stream first is kFillError.
  IoExpected<void> read_exact(void* data, std::size_t size);
  // The same, all of it by `deadline`; a deadline passed is a read time-out.
  IoExpected<void> read_exact_by(void* data, std::size_t size, std::chrono::steady_clock::time_point deadline);
  IoExpected<void> write_all(const void* data, std::size_t size);
  // Best effort: a failure is ignored.
  void write_byte(std::uint8_t byte);

  // The remote address, when the connection came from accept.
  Ipv4 peer() const { return m_peer; }
  void set_peer(Ipv4 address) { m_peer = address; }

 private:
  int m_fd = -1;
  Ipv4 m_peer = 0;
};

// Connects to `address`:`port`, waiting at most `timeout`. The connection has no delay for small
// writes (TCP_NODELAY) and `timeout` as its write time-out until another is set.
IoExpected<Connection> connect_to(Ipv4 address, std::uint16_t port, std::chrono::milliseconds timeout);

// A TCP listener on 0.0.0.0 with the system's choice of port.
class Listener {
 public:
  Listener() = default;
  Listener(Listener&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  Listener& operator=(Listener&&) = delete;
  ~Listener();

  static core::Expected<Listener> bind_any(int backlog);
  // The local port, or 0 when it cannot be read.
  std::uint16_t port() const;
  // Waits for the next connection; fails when the listener was shut down or on an accept error.
  IoExpected<Connection> accept();
  // Wakes a thread blocked in accept; later accepts fail.
  void shut_down();

 private:
  int m_fd = -1;
};

}  // namespace share
