#include "share/sender.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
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

core::Expected<ShareSendResult> send_share_file(core::Shell& shell, const SendRequest& request,
                                                const ShareTimings& timings) {
  std::string name = offered_name(request.path);
  struct stat info {};
  if (::stat(request.path.c_str(), &info) != 0) return core::fail(io_error_text(errno));
  auto size = static_cast<std::uint64_t>(info.st_size);

  auto connected = connect_to(request.address, request.port, timings.connect);
  if (!connected) return core::fail("share-unreachable");
  Connection connection = std::move(*connected);
  if (auto set = connection.set_write_timeout(timings.sender_write); !set) return core::fail(set.error().text);
  if (auto set = connection.set_read_timeout(timings.sender_read); !set) return core::fail(set.error().text);

  Progress progress{shell, SteadyClock::now(), timings.progress_every, request.transfer_id, name, request.peer_name,
                    size};
  std::string header = encode_transfer_header(TransferHeader{
      name, size, request.own_name, request.transfer_id, request.batch_id, request.batch_index, request.batch_total});
  auto length = big_endian(static_cast<std::uint32_t>(header.size()));
  for (auto [data, count] : {std::pair<const char*, std::size_t>{kMagic.data(), kMagic.size()},
                             std::pair<const char*, std::size_t>{length.data(), length.size()},
                             std::pair<const char*, std::size_t>{header.data(), header.size()}}) {
    if (auto written = connection.write_all(data, count); !written) return core::fail(written.error().text);
  }

  if (auto set = connection.set_read_timeout(timings.sender_answer); !set) return core::fail(set.error().text);
  std::uint8_t answer = 0;
  if (auto read = connection.read_exact(&answer, 1); !read) {
    return core::fail(read.error().timed_out ? "share-timeout" : "share-declined");
  }
  if (answer != kYes) return core::fail("share-declined");

  if (auto set = connection.set_read_timeout(timings.sender_read); !set) return core::fail(set.error().text);
  int fd = ::open(request.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return core::fail(io_error_text(errno));
  FileHandle file(fd);
  if (auto streamed = stream_share_file(file.fd(), connection, size, progress); !streamed) {
    return std::unexpected(streamed.error());
  }

  std::uint8_t ack = 0;
  if (auto read = connection.read_exact(&ack, 1); !read) return core::fail("share-no-ack");
  if (ack != kYes) return core::fail("share-rejected");

  emit_transfer(shell,
                ShareTransferEvent{request.transfer_id, name, request.peer_name, size, size, "received", std::nullopt});
  return ShareSendResult{name, size, request.peer_name};
}

core::Expected<std::vector<ShareSendResult>> send_share_batch(core::Shell& shell, const SendBatch& batch,
                                                              const ShareTimings& timings) {
  std::vector<ShareSendResult> results;
  results.reserve(batch.paths.size());
  auto total = static_cast<std::uint32_t>(batch.paths.size());
  for (std::size_t i = 0; i < batch.paths.size(); ++i) {
    SendRequest request{core::uuid_v4(), batch.batch_id,  static_cast<std::uint32_t>(i),
                        total,           batch.paths[i],  batch.address,
                        batch.port,      batch.peer_name, batch.own_name};
    auto sent = send_share_file(shell, request, timings);
    if (!sent) return std::unexpected(sent.error());
    results.push_back(std::move(*sent));
  }
  return results;
}

}  // namespace share
