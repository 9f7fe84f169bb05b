#include "share/sender.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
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
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kChunkSize)));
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

// Files of at most this size go in one chunk; only they share the link with other files.
constexpr std::uint64_t kSmallFile = kChunkSize;

// The exchanges of small files a batch keeps open at once: one place of the four that the receiver
// gives a sender address stays free, so that a second batch to the same peer still gets its
// offers through, alone.
constexpr std::size_t kWindow = 3;

// An offer made within the window has to reach the receiver while the batch's approval still
// holds there; this much of the approval time is left for the way.
constexpr auto kApprovalMargin = std::chrono::seconds(10);

// What an offer says of its file.
struct FileFacts {
  std::string name;
  std::uint64_t size = 0;
};

core::Expected<FileFacts> file_facts(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return core::fail(io_error_text(errno));
  return FileFacts{offered_name(path), static_cast<std::uint64_t>(info.st_size)};
}

// One file's exchange from its preamble on: what was offered, on which connection, and when.
struct Offer {
  FileFacts file;
  Connection connection;
  SteadyClock::time_point clock;  // the progress clock, set just before the header was built
};

// How the bytes that an offer waits for are read: by blocking reads with the connection's read
// time-out, or by the window, which polls with deadlines of its own.
enum class Reads { blocking, polled };

// Connects and writes the preamble.
core::Expected<Offer> make_offer(const SendRequest& request, FileFacts file, const ShareTimings& timings, Reads reads) {
  Offer offer;
  offer.file = std::move(file);
  auto connected = connect_to(request.address, request.port, timings.connect);
  if (!connected) return core::fail_with_code("share-unreachable");
  offer.connection = std::move(*connected);
  if (auto set = offer.connection.set_write_timeout(timings.sender_write); !set) return core::fail(set.error().text);
  // The read time-out is the answer's: nothing is read before it.
  if (reads == Reads::blocking) {
    if (auto set = offer.connection.set_read_timeout(timings.sender_answer); !set) {
      return core::fail(set.error().text);
    }
  }

  offer.clock = SteadyClock::now();
  std::string header =
      encode_transfer_header(TransferHeader{offer.file.name, offer.file.size, request.own_name, request.transfer_id,
                                            request.batch_id, request.batch_index, request.batch_total});
  // Magic, length and header go out in one write: as three, each would be a packet of its own on
  // a connection without Nagle's delay.
  auto length = big_endian(static_cast<std::uint32_t>(header.size()));
  std::string preamble;
  preamble.reserve(kMagic.size() + length.size() + header.size());
  preamble.append(kMagic.data(), kMagic.size()).append(length.data(), length.size()).append(header);
  if (auto written = offer.connection.write_all(preamble.data(), preamble.size()); !written) {
    return core::fail(written.error().text);
  }
  return offer;
}

core::Expected<void> answer_result(const IoExpected<void>& read, std::uint8_t answer) {
  if (!read) return core::fail_with_code(read.error().timed_out ? "share-timeout" : "share-declined");
  if (answer != kYes) return core::fail_with_code("share-declined");
  return {};
}

core::Expected<void> ack_result(const IoExpected<void>& read, std::uint8_t ack) {
  if (!read) return core::fail_with_code("share-no-ack");
  if (ack != kYes) return core::fail_with_code("share-rejected");
  return {};
}

// The content of an accepted offer.
core::Expected<void> send_content(core::Shell& shell, const SendRequest& request, const ShareTimings& timings,
                                  Offer& offer) {
  int fd = ::open(request.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return core::fail(io_error_text(errno));
  FileHandle file(fd);
  Progress progress{shell,           offer.clock,       timings.progress_every, request.transfer_id,
                    offer.file.name, request.peer_name, offer.file.size};
  return stream_share_file(file.fd(), offer.connection, offer.file.size, progress);
}

ShareSendResult report_received(core::Shell& shell, const SendRequest& request, const Offer& offer) {
  emit_transfer(shell, ShareTransferEvent{request.transfer_id, offer.file.name, request.peer_name, offer.file.size,
                                          offer.file.size, "received", std::nullopt});
  return ShareSendResult{offer.file.name, offer.file.size, request.peer_name};
}

// One file, alone on the link.
core::Expected<ShareSendResult> send_alone(core::Shell& shell, const SendRequest& request, FileFacts file,
                                           const ShareTimings& timings) {
  auto offer = make_offer(request, std::move(file), timings, Reads::blocking);
  if (!offer) return std::unexpected(offer.error());
  std::uint8_t answer = 0;
  auto read = offer->connection.read_exact(&answer, 1);
  if (auto answered = answer_result(read, answer); !answered) return std::unexpected(answered.error());
  if (auto set = offer->connection.set_read_timeout(timings.sender_read); !set) return core::fail(set.error().text);
  if (auto sent = send_content(shell, request, timings, *offer); !sent) return std::unexpected(sent.error());
  std::uint8_t ack = 0;
  read = offer->connection.read_exact(&ack, 1);
  if (auto acked = ack_result(read, ack); !acked) return std::unexpected(acked.error());
  return report_received(shell, request, *offer);
}

// One file of the window.
struct Exchange {
  SendRequest request;
  Offer offer;
  bool accepted = false;
  SteadyClock::time_point deadline;  // of the byte awaited
  std::optional<core::Expected<void>> outcome;
  // Closed before its answer: the receiver's cap for this address, or its deadline, took it
  // unread, so it is offered again once the link is its own.
  bool unseen = false;
};

// Reads the byte an exchange waits for, once it has arrived, and moves the exchange on.
void take_byte(core::Shell& shell, const ShareTimings& timings, Exchange& exchange) {
  std::uint8_t byte = 0;
  auto read = exchange.offer.connection.read_exact_by(&byte, 1, SteadyClock::now());
  if (!read && read.error().timed_out) return;  // nothing after all; the deadline decides
  if (!exchange.accepted) {
    if (!read) {
      exchange.unseen = true;
      exchange.outcome = core::Expected<void>{};
      return;
    }
    if (auto answered = answer_result(read, byte); !answered) {
      exchange.outcome = std::unexpected(answered.error());
      return;
    }
    exchange.accepted = true;
    if (auto sent = send_content(shell, exchange.request, timings, exchange.offer); !sent) {
      exchange.outcome = std::unexpected(sent.error());
      return;
    }
    exchange.deadline = SteadyClock::now() + timings.sender_read;
    return;
  }
  exchange.outcome = ack_result(read, byte);
}

}  // namespace

std::string offered_name(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  if (name.empty() || !core::is_valid_utf8(name)) return "file";
  return name;
}

core::Expected<ShareSendResult> send_share_file(core::Shell& shell, const SendRequest& request,
                                                const ShareTimings& timings) {
  auto file = file_facts(request.path);
  if (!file) return std::unexpected(file.error());
  return send_alone(shell, request, std::move(*file), timings);
}

core::Expected<std::vector<ShareSendResult>> send_share_batch(core::Shell& shell, const SendBatch& batch,
                                                              const ShareTimings& timings) {
  std::vector<ShareSendResult> results;
  results.reserve(batch.paths.size());
  auto total = static_cast<std::uint32_t>(batch.paths.size());
  auto request_for = [&](std::size_t i) {
    return SendRequest{core::uuid_v4(), batch.batch_id,  static_cast<std::uint32_t>(i),
                       total,           batch.paths[i],  batch.address,
                       batch.port,      batch.peer_name, batch.own_name};
  };
  // Once the receiver's user has accepted the batch, the receiver lets its other files through at
  // once for a while. Within that time small files go a few at a time, each on its own connection
  // as always, so that their round trips overlap. They are reported in the order of the paths and
  // the batch still ends with its first failed file; files of the same name never overlap, so the
  // receiver numbers them in order.
  std::optional<SteadyClock::time_point> approved_from;
  auto approval_holds = [&] {
    return approved_from && SteadyClock::now() < *approved_from + timings.batch_approval - kApprovalMargin;
  };
  bool overlap = true;  // until the receiver closes an offer unread
  bool refill = true;   // until an offer cannot be made, for as long as the window is not empty
  std::deque<Exchange> window;
  std::size_t next = 0;
  // The metadata of the next file, read once for its turn.
  std::optional<core::Expected<FileFacts>> upcoming;
  auto take_next = [&] {
    core::Expected<FileFacts> file = upcoming ? std::move(*upcoming) : file_facts(batch.paths[next]);
    upcoming.reset();
    ++next;
    return file;
  };
  while (next < batch.paths.size() || !window.empty()) {
    // Files join the window while it has room.
    if (window.empty()) refill = true;
    while (next < batch.paths.size() && window.size() < kWindow && overlap && refill && approval_holds()) {
      if (!upcoming) upcoming = file_facts(batch.paths[next]);
      const core::Expected<FileFacts>& file = *upcoming;
      if (!file || file->size > kSmallFile) break;
      bool same_name =
          std::any_of(window.begin(), window.end(), [&](const Exchange& e) { return e.offer.file.name == file->name; });
      if (same_name) break;
      SendRequest request = request_for(next);
      auto offer = make_offer(request, *file, timings, Reads::polled);
      if (!offer) {
        refill = false;  // offered alone in its turn, which reports the failure
        break;
      }
      window.push_back(Exchange{std::move(request), std::move(*offer), false,
                                SteadyClock::now() + timings.sender_answer, std::nullopt, false});
      take_next();
    }
    if (window.empty()) {
      // A file alone: the first one, a larger one, one the window could not take.
      SendRequest request = request_for(next);
      auto file = take_next();
      if (!file) return std::unexpected(file.error());
      auto offer_clock = SteadyClock::now();
      auto sent = send_alone(shell, request, std::move(*file), timings);
      if (!sent) return std::unexpected(sent.error());
      // The receiver took its approval at the user's answer, after this offer was made.
      if (!approved_from) approved_from = offer_clock;
      results.push_back(std::move(*sent));
      continue;
    }

    // The oldest file decides: it is reported first, and its failure ends the batch.
    Exchange& oldest = window.front();
    if (oldest.outcome) {
      if (!*oldest.outcome) return std::unexpected(oldest.outcome->error());
      if (!oldest.unseen) {
        results.push_back(report_received(shell, oldest.request, oldest.offer));
        window.pop_front();
        continue;
      }
      // Offered again alone once the files after it are through.
      bool others_open =
          std::any_of(window.begin() + 1, window.end(), [](const Exchange& e) { return !e.outcome.has_value(); });
      if (!others_open) {
        auto sent = send_alone(shell, oldest.request, std::move(oldest.offer.file), timings);
        if (!sent) return std::unexpected(sent.error());
        results.push_back(std::move(*sent));
        window.pop_front();
        continue;
      }
    }

    // Waits for the next byte on any of the open exchanges, at most until the nearest deadline.
    std::vector<pollfd> waiting;
    auto nearest = SteadyClock::time_point::max();
    for (Exchange& exchange : window) {
      if (exchange.outcome) continue;
      waiting.push_back(pollfd{exchange.offer.connection.fd(), POLLIN, 0});
      nearest = std::min(nearest, exchange.deadline);
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(nearest - SteadyClock::now());
    int ready =
        ::poll(waiting.data(), waiting.size(), static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60000)));
    if (ready < 0 && errno != EINTR) return core::fail(io_error_text(errno));
    std::size_t at = 0;
    auto now = SteadyClock::now();
    for (Exchange& exchange : window) {
      if (exchange.outcome) continue;
      const pollfd& polled = waiting[at++];
      if (polled.revents != 0) {
        take_byte(shell, timings, exchange);
        // The receiver has no place for more of this batch: the rest goes alone.
        if (exchange.unseen) overlap = false;
      } else if (now >= exchange.deadline) {
        exchange.outcome =
            exchange.accepted ? core::fail_with_code("share-no-ack") : core::fail_with_code("share-timeout");
      }
    }
  }
  return results;
}

}  // namespace share
