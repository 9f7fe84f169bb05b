#include "share/sender.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/utf8_text.hpp"
#include "core/uuid.hpp"
#include "share/socket_io.hpp"
#include "share/transfer_protocol.hpp"

namespace share {
namespace {

using SteadyClock = std::chrono::steady_clock;

class FileHandle {
 public:
  explicit FileHandle(int fd) : m_fd(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

struct Progress {
  core::Shell& shell;
  SteadyClock::time_point clock;
  std::chrono::milliseconds every;
  std::string transfer_id;
  std::string file_name;
  std::string peer_name;
  std::uint64_t size = 0;
};

void emit_transfer(core::Shell& shell, const ShareTransferEvent& event) {
  (void)core::emit(shell, "share://transfer", to_json(event));
}

core::Expected<void> stream_share_file(int file, Connection& connection, std::uint64_t size, Progress& progress) {
  std::vector<char> buffer(kChunkSize);
  std::uint64_t sent = 0;
  while (sent < size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - sent, kChunkSize));
    ssize_t got = ::read(file, buffer.data(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return core::fail(io_error_text(errno));
    }
    if (got == 0) return core::fail("The source file changed while it was being sent.");
    auto written = connection.write_all(buffer.data(), static_cast<std::size_t>(got));
    if (!written) return core::fail(written.error().text);
    sent += static_cast<std::uint64_t>(got);
    auto now = SteadyClock::now();
    if (now - progress.clock >= progress.every) {
      progress.clock = now;
      emit_transfer(progress.shell, ShareTransferEvent{progress.transfer_id, progress.file_name, progress.peer_name,
                                                       sent, size, "sending", std::nullopt});
    }
  }
  return {};
}

}  // namespace

std::string offered_name(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  if (name.empty() || !core::is_valid_utf8(name)) return "file";
  return name;
}

namespace {

// Files of at most this size let the next file's connection be made while they are on their way:
// their exchange then ends soon, well within the receiver's deadline for the next offer.
constexpr std::uint64_t kConnectAheadUpTo = kChunkSize;

// One file; `ahead` is a connection attempt made earlier for it, if any. `connect_next`, when given,
// runs once for a small file: while its answer is awaited when an earlier file of the batch was
// accepted (the later ones are then answered at once), else while its acknowledgement travels.
core::Expected<ShareSendResult> send_one(core::Shell& shell, const SendRequest& request, const ShareTimings& timings,
                                         std::optional<Connection> ahead, const std::function<void()>& connect_next) {
  std::string name = offered_name(request.path);
  struct stat info {};
  if (::stat(request.path.c_str(), &info) != 0) return core::fail(io_error_text(errno));
  auto size = static_cast<std::uint64_t>(info.st_size);

  Connection connection;
  bool made_ahead = false;
  if (ahead && finish_connect(*ahead, timings.connect) && is_quiet(*ahead)) {
    connection = std::move(*ahead);
    made_ahead = true;
  } else {
    auto connected = connect_to(request.address, request.port, timings.connect);
    if (!connected) return core::fail_with_code("share-unreachable");
    connection = std::move(*connected);
  }
  if (auto set = connection.set_write_timeout(timings.sender_write); !set) return core::fail(set.error().text);
  if (auto set = connection.set_read_timeout(timings.sender_read); !set) return core::fail(set.error().text);

  Progress progress{shell, SteadyClock::now(), timings.progress_every, request.transfer_id, name, request.peer_name,
                    size};
  std::string header = encode_transfer_header(TransferHeader{
      name, size, request.own_name, request.transfer_id, request.batch_id, request.batch_index, request.batch_total});
  // Magic, length and header go out in one write: as three, each would be a packet of its own on
  // a connection without Nagle's delay.
  auto length = big_endian(static_cast<std::uint32_t>(header.size()));
  std::string preamble;
  preamble.reserve(kMagic.size() + length.size() + header.size());
  preamble.append(kMagic.data(), kMagic.size()).append(length.data(), length.size()).append(header);
  if (auto written = connection.write_all(preamble.data(), preamble.size()); !written) {
    return core::fail(written.error().text);
  }

  bool small = connect_next && size <= kConnectAheadUpTo;
  bool next_started = false;
  if (small && request.batch_index > 0) {
    connect_next();
    next_started = true;
  }

  if (auto set = connection.set_read_timeout(timings.sender_answer); !set) return core::fail(set.error().text);
  std::uint8_t answer = 0;
  if (auto read = connection.read_exact(&answer, 1); !read) {
    // A connection made ahead can have been closed unread (the receiver's deadline or its cap for
    // this address): the offer was never seen, so it is made again on a connection of its own.
    if (made_ahead && !read.error().timed_out) {
      return send_one(shell, request, timings, std::nullopt, next_started ? std::function<void()>() : connect_next);
    }
    return core::fail_with_code(read.error().timed_out ? "share-timeout" : "share-declined");
  }
  if (answer != kYes) return core::fail_with_code("share-declined");

  if (auto set = connection.set_read_timeout(timings.sender_read); !set) return core::fail(set.error().text);
  int fd = ::open(request.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return core::fail(io_error_text(errno));
  FileHandle file(fd);
  if (auto streamed = stream_share_file(file.fd(), connection, size, progress); !streamed) {
    return std::unexpected(streamed.error());
  }

  if (small && !next_started) connect_next();
  std::uint8_t ack = 0;
  if (auto read = connection.read_exact(&ack, 1); !read) return core::fail_with_code("share-no-ack");
  if (ack != kYes) return core::fail_with_code("share-rejected");

  emit_transfer(shell,
                ShareTransferEvent{request.transfer_id, name, request.peer_name, size, size, "received", std::nullopt});
  return ShareSendResult{name, size, request.peer_name};
}

}  // namespace

core::Expected<ShareSendResult> send_share_file(core::Shell& shell, const SendRequest& request,
                                                const ShareTimings& timings) {
  return send_one(shell, request, timings, std::nullopt, {});
}

core::Expected<std::vector<ShareSendResult>> send_share_batch(core::Shell& shell, const SendBatch& batch,
                                                              const ShareTimings& timings) {
  std::vector<ShareSendResult> results;
  results.reserve(batch.paths.size());
  auto total = static_cast<std::uint32_t>(batch.paths.size());
  std::optional<Connection> ahead;
  for (std::size_t i = 0; i < batch.paths.size(); ++i) {
    SendRequest request{core::uuid_v4(), batch.batch_id,  static_cast<std::uint32_t>(i),
                        total,           batch.paths[i],  batch.address,
                        batch.port,      batch.peer_name, batch.own_name};
    // While a small file's acknowledgement travels, the next file's connection is opened, so
    // that its offer goes out as soon as the acknowledgement is read. Offers still go one after
    // the other; a connection made ahead is closed unused when this file fails.
    std::function<void()> connect_next;
    if (i + 1 < batch.paths.size()) {
      connect_next = [&] {
        struct stat info {};
        if (::stat(batch.paths[i + 1].c_str(), &info) != 0) return;  // its own turn reports it
        if (auto started = begin_connect(batch.address, batch.port)) ahead = std::move(*started);
      };
    }
    auto sent = send_one(shell, request, timings, std::exchange(ahead, std::nullopt), connect_next);
    if (!sent) return std::unexpected(sent.error());
    results.push_back(std::move(*sent));
  }
  return results;
}

}  // namespace share
