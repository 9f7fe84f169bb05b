#include "share/beacon_socket.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <asio/io_context.hpp>
#include <asio/ip/multicast.hpp>
#include <asio/ip/udp.hpp>
#include <cerrno>

#include "share/socket_io.hpp"

namespace share {
namespace {

// Receive errors that only mean "nothing this time": the time-out, an interrupted call, and the
// resets and refusals that an earlier send's ICMP answer can leave on the socket.
bool is_ignored_receive_error(int code) {
  return code == EAGAIN || code == EWOULDBLOCK || code == ETIMEDOUT || code == EINTR || code == ECONNRESET ||
         code == ECONNABORTED || code == ECONNREFUSED;
}

constexpr int kSendBuffer = 1 << 20;

class AsioBeaconSocket : public BeaconSocket {
 public:
  AsioBeaconSocket() : m_socket(m_context) {}

  asio::error_code bind() {
    asio::error_code error;
    m_socket.open(asio::ip::udp::v4(), error);
    if (error) return error;
    m_socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), kBeaconPort), error);
    return error;
  }

  void configure() override {
    asio::error_code ignored;
    m_socket.set_option(asio::socket_base::broadcast(true), ignored);
    m_socket.set_option(
        asio::ip::multicast::join_group(asio::ip::address_v4(kBeaconGroup), asio::ip::address_v4::any()), ignored);
    m_socket.set_option(asio::ip::multicast::enable_loopback(true), ignored);
    set_read_timeout(kReadTimeoutOn);
    // Room for a whole sweep of one /24 waiting for address resolution.
    m_socket.set_option(asio::socket_base::send_buffer_size(kSendBuffer), ignored);
  }

  void set_read_timeout(std::chrono::milliseconds timeout) override {
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    (void)setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
  }

  // Never waits: a sweep's datagrams to absent hosts stay queued for address resolution for
  // seconds, and a full send buffer must not stall the loop. A datagram that does not fit is lost
  // like any other failed send.
  void send_to(std::string_view datagram, Ipv4 to) override {
    asio::error_code ignored;
    m_socket.send_to(asio::buffer(datagram.data(), datagram.size()),
                     asio::ip::udp::endpoint(asio::ip::address_v4(to), kBeaconPort), MSG_DONTWAIT, ignored);
  }

  // recvmsg rather than Asio's receive: Linux cuts a long datagram silently and only says so in
  // MSG_TRUNC, and Asio's blocking receive would wait on past the read time-out.
  Received receive(std::span<char> buffer) override {
    sockaddr_in from{};
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t got = ::recvmsg(m_socket.native_handle(), &message, 0);
    if (got < 0) {
      int code = errno;
      if (is_ignored_receive_error(code)) return {};
      return Received{Received::Kind::failed, 0, 0, io_error_text(code)};
    }
    if (message.msg_flags & MSG_TRUNC) return {};
    return Received{Received::Kind::datagram, static_cast<std::size_t>(got), ntohl(from.sin_addr.s_addr), {}};
  }

 private:
  asio::io_context m_context;
  asio::ip::udp::socket m_socket;
};

}  // namespace

core::Expected<std::unique_ptr<BeaconSocket>> bind_beacon_socket() {
  auto socket = std::make_unique<AsioBeaconSocket>();
  if (asio::error_code error = socket->bind()) return core::fail(io_error_text(error.value()));
  return std::unique_ptr<BeaconSocket>(std::move(socket));
}

}  // namespace share
