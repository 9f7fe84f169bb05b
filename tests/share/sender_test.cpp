/*
 * Sends a small file over real loopback TCP and checks which result code each kind of failure
 * gives. LoopbackReceiver serves one connection on its own thread, following the script in
 * Receiver, while the test thread runs send_share_file. It is already listening when its
 * constructor returns, so the sender can connect before the thread gets to accept. Its destructor
 * waits for the thread, which ends once the connection is finished.
 */
#include "share/sender.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <thread>

#include "core/fake_shell.hpp"
#include "support/temp_dir.hpp"

namespace share {
namespace {

using namespace std::chrono_literals;

constexpr Ipv4 kLoopback = (127u << 24) | 1u;

// A receiver on loopback that reads one preamble, answers as the case says and closes; a silent
// one waits for the sender to close first.
struct Receiver {
  // 1 accepts the file and 0 declines it.
  std::optional<std::uint8_t> answer;  // none: stays silent
  // Used only after an answer of 1, once the content has been read; 0 rejects the file.
  std::optional<std::uint8_t> ack;     // none: closes without one
};

class LoopbackReceiver {
 public:
  explicit LoopbackReceiver(Receiver behaviour) {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    socklen_t length = sizeof address;
    // The port is left at 0, so the system picks a free one and getsockname reads it back.
    // Parallel test runs therefore do not collide on a fixed port.
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_socket, 1) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback listener";
      return;
    }
    port = ntohs(address.sin_port);
    // The thread starts last, when the socket and the port are set. It holds a pointer to this
    // object, which must therefore stay where it is.
    m_thread = std::thread([this, behaviour] { serve(behaviour); });
  }
  ~LoopbackReceiver() {
    // Joining comes before closing because the thread still uses the socket. A sender has to
    // connect once, or the thread stays in accept and this waits with it.
    if (m_thread.joinable()) m_thread.join();
    ::close(m_socket);
  }
  LoopbackReceiver(const LoopbackReceiver&) = delete;
  LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

  std::uint16_t port = 0;

 private:
  void serve(Receiver behaviour) {
    int peer = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return;
    unsigned char length[8];
    if (read_exact(peer, length, sizeof length)) {
      // The length is big-endian in 8 bytes, of which the low four are used: a last pair of 0x01
      // 0x2C with zeros before it means 300 bytes of header.
      std::uint32_t size = (std::uint32_t{length[4]} << 24) | (std::uint32_t{length[5]} << 16) |
                           (std::uint32_t{length[6]} << 8) | std::uint32_t{length[7]};
      std::string header(size, '\0');
      if (read_exact(peer, header.data(), size) && behaviour.answer) {
        (void)::write(peer, &*behaviour.answer, 1);
        if (*behaviour.answer == 1) {
          // Three bytes are the whole file "abc". Reading them all before closing matters, since
          // closing with unread data can reset the connection instead of ending it normally.
          char content[3];
          if (read_exact(peer, content, sizeof content) && behaviour.ack) (void)::write(peer, &*behaviour.ack, 1);
        }
      }
    }
    if (!behaviour.answer) {
      // Silent until the sender gives up and closes.
      char rest;
      // Holding the connection open makes the sender run into its own time limit instead of seeing
      // a close. The loop ends on end of stream or on an error.
      while (::read(peer, &rest, 1) > 0) {
      }
    }
    ::close(peer);
  }

  static bool read_exact(int fd, void* buffer, std::size_t size) {
    auto* out = static_cast<char*>(buffer);
    // TCP may hand over the bytes in pieces, so one read is not enough. End of stream or an error
    // before the full size gives false.
    while (size > 0) {
      ssize_t got = ::read(fd, out, size);
      if (got <= 0) return false;
      out += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  int m_socket = -1;
  std::thread m_thread;
};

// A loopback port that nothing listens on.
std::uint16_t closed_port() {
  // Binding reserves a free port and closing gives it up again, so a connection to it is refused
  // at once.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(kLoopback);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

struct CodeCase {
  const char* name;
  // No receiver here differs from a receiver without an answer: the first refuses the connection,
  // the second accepts it and stays silent.
  std::optional<Receiver> receiver;  // none: nothing listens
  const char* code;
};

// GoogleTest finds this by argument lookup and shows the case name instead of raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class SendFailure : public testing::TestWithParam<CodeCase> {};

TEST_P(SendFailure, CarriesItsResultCodeAsTextAndCode) {
  const CodeCase& c = GetParam();
  test::TempDir dir;
  std::filesystem::path file = dir.path() / "abc.txt";
  // The temporary stream closes at the end of this statement, so the three bytes are on disk
  // before the send.
  std::ofstream(file) << "abc";
  // The receiver can be neither copied nor moved, so emplace builds it in place, and only for
  // cases that want one.
  std::optional<LoopbackReceiver> receiver;
  if (c.receiver) receiver.emplace(*c.receiver);
  ShareTimings timings;
  // Only the silent receiver waits this long; it never answers, so no timer races the verdict.
  timings.sender_answer = 300ms;
  core::FakeShell shell;
  SendRequest request{"t-1",  "b-1", 0, 1, file.string(), kLoopback, receiver ? receiver->port : closed_port(),
                      "wire", "own"};
  auto sent = send_share_file(shell, request, timings);
  ASSERT_FALSE(sent.has_value());
  // The same code is expected as text and as code, so a caller may read either.
  EXPECT_EQ(sent.error().message, c.code);
  EXPECT_EQ(sent.error().code, std::optional<std::string>(c.code));
}

INSTANTIATE_TEST_SUITE_P(Cases, SendFailure,
                         testing::Values(CodeCase{"NothingListens", std::nullopt, "share-unreachable"},
                                         CodeCase{"Declined", Receiver{0, std::nullopt}, "share-declined"},
                                         CodeCase{"Silent", Receiver{std::nullopt, std::nullopt}, "share-timeout"},
                                         CodeCase{"NoAcknowledgement", Receiver{1, std::nullopt}, "share-no-ack"},
                                         CodeCase{"Rejected", Receiver{1, 0}, "share-rejected"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SendSystemError, HasNoCode) {
  core::FakeShell shell;
  // The port is closed as well, so getting the file error shows that the missing file is noticed
  // before an unreachable peer is reported.
  SendRequest request{"t-1", "b-1", 0, 1, "/nonexistent/abc.txt", kLoopback, closed_port(), "wire", "own"};
  auto sent = send_share_file(shell, request, ShareTimings{});
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().message, "No such file or directory (os error 2)");
  // A plain system error has only its text, which sets it apart from the share results above.
  EXPECT_EQ(sent.error().code, std::nullopt);
}

}  // namespace
}  // namespace share
