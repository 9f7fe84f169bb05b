#include "share/receiver.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <limits>
#include <thread>

#include "core/file_write.hpp"
#include "core/log.hpp"
#include "core/output_naming.hpp"
#include "core/part_files.hpp"
#include "core/uuid.hpp"

namespace share {
namespace {

using SteadyClock = std::chrono::steady_clock;

void emit_transfer(const ReceiveServices& services, const ShareTransferEvent& event) {
  if (services.shell) (void)core::emit(*services.shell, "share://transfer", to_json(event));
}

bool is_batch(const TransferHeader& header) { return header.batch_total >= 2 && !header.batch_id.empty(); }

// Lets the offer through when the same sender's batch was approved less than the approval time
// ago, for the same batch size, and this index has not come yet. The approval ends with the
// batch's last file.
bool take_batch_approval(ShareState& state, Ipv4 sender, const TransferHeader& header, SteadyClock::time_point now) {
  if (!is_batch(header) || header.batch_index >= header.batch_total) return false;
  auto batches = state.approved_batches.lock();
  if (batches.poisoned()) return false;
  auto it = batches->find({sender, header.batch_id});
  if (it == batches->end()) return false;
  BatchApproval& approval = it->second;
  if (now - approval.approved_at >= state.timings.batch_approval) return false;
  if (approval.batch_total != header.batch_total) return false;
  if (!approval.indices.insert(header.batch_index).second) return false;
  if (approval.indices.size() >= approval.batch_total) batches->erase(it);
  return true;
}

void store_batch_approval(ShareState& state, Ipv4 sender, const TransferHeader& header, SteadyClock::time_point now) {
  auto batches = state.approved_batches.lock();
  if (batches.poisoned()) return;
  std::erase_if(*batches,
                [&](const auto& entry) { return now - entry.second.approved_at >= state.timings.batch_approval; });
  BatchApproval approval{now, header.batch_total, {}};
  if (header.batch_index < header.batch_total) approval.indices.insert(header.batch_index);
  (*batches)[{sender, header.batch_id}] = std::move(approval);
}

// Inserts the offer's slot unless the same sender already has a notice up, or an offer with the
// same transfer id is pending: replacing that slot would hand the user's answer to the other
// notice's connection.
bool insert_offer_slot(ShareState& state, const std::string& transfer_id, ShareOfferSlot slot) {
  auto offers = state.pending_offers.lock();
  if (offers.poisoned()) return false;
  if (offers->contains(transfer_id)) return false;
  for (const auto& [id, pending] : *offers) {
    if (pending.sender == slot.sender) return false;
  }
  (*offers)[transfer_id] = std::move(slot);
  return true;
}

void close_notice(const ReceiveServices& services, const std::string& label) {
  if (services.shell && services.shell->has_window(label)) (void)services.shell->close_window(label);
}

// The part file carries the writer's mark (core::PartFile) until it bears its final name or is
// gone, so that the sweep at the service's next start can tell it from a live transfer's.
class PartFile {
 public:
  explicit PartFile(core::PartFile part) : m_part(std::move(part)) {}
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    close();
    if (!m_kept) {
      std::error_code ignored;
      std::filesystem::remove(m_part.path(), ignored);
    }
    m_part.release();
  }
  int fd() { return m_part.file().get(); }
  const std::filesystem::path& path() const { return m_part.path(); }
  core::Expected<void> close() {
    if (!m_part.file()) return {};
    int result = ::close(m_part.file().release());
    if (result != 0) return core::fail(io_error_text(errno));
    return {};
  }
  // The part file has been moved to its final name.
  void keep() {
    m_kept = true;
    m_part.release();
  }

 private:
  core::PartFile m_part;
  bool m_kept = false;
};

// Gives the file `name` in `folder`, or "{stem} 2{ext}", "{stem} 3{ext}", ... when taken, through
// `place` (0 or the errno of one try, EEXIST when the name is taken); never replaces anything.
template <class Place>
core::Expected<std::filesystem::path> take_free_name(const std::filesystem::path& folder, const std::string& name,
                                                     Place&& place) {
  std::filesystem::path candidate = folder / name;
  for (unsigned n = 2;; ++n) {
    int code = place(candidate);
    if (code == 0) return candidate;
    if (code != EEXIST || n == std::numeric_limits<unsigned>::max()) return core::fail(io_error_text(code));
    candidate = folder / numbered_name(name, n);
  }
}

// Where the content lands until it bears its name. Content of one chunk arrives in one read and
// goes into an unnamed file, which costs the folder one entry instead of a part file's entry, its
// removal and its mark; larger content, or content on a file system without unnamed files, goes
// into a marked part file that shows in the folder while it grows.
class Landing {
 public:
  static core::Expected<Landing> open(const std::filesystem::path& folder, std::uint64_t size) {
    Landing landing;
    if (size <= kChunkSize) {
      if (auto unnamed = core::UnnamedFile::create(folder, 0644)) {
        landing.m_unnamed = std::move(*unnamed);
        return landing;
      }
    }
    auto created = core::PartFile::create(folder / (core::uuid_v4() + ".kelto-part"), 0644);
    if (!created) return core::fail(io_error_text(created.error()));
    landing.m_part = std::make_unique<PartFile>(std::move(*created));
    return landing;
  }

  int fd() { return m_part ? m_part->fd() : m_unnamed.fd(); }

  // All content is in: a part file is closed, so that a failed close fails the transfer.
  core::Expected<void> finish() { return m_part ? m_part->close() : core::Expected<void>{}; }

  // The final name, taken exclusively. A part file that cannot be moved stays.
  core::Expected<std::filesystem::path> place(const std::filesystem::path& folder, const std::string& name) {
    if (!m_part) return take_free_name(folder, name, [&](const auto& path) { return m_unnamed.name(path); });
    auto placed = move_to_free_name(m_part->path(), folder, name);
    if (placed) m_part->keep();
    return placed;
  }

 private:
  core::UnnamedFile m_unnamed;
  std::unique_ptr<PartFile> m_part;
};

std::string display_name(const TransferHeader& header) {
  return sanitize_share_file_name(header.file_name).value_or("file");
}

}  // namespace

void ThreadCount::add() {
  std::lock_guard lock(m_mutex);
  ++m_count;
}

void ThreadCount::done() {
  std::lock_guard lock(m_mutex);
  if (--m_count == 0) m_zero.notify_all();
}

void ThreadCount::wait_zero() {
  std::unique_lock lock(m_mutex);
  m_zero.wait(lock, [this] { return m_count == 0; });
}

core::WindowSpec notice_window_spec(const ShareOffer& offer, const std::string& label,
                                    const std::optional<core::Monitor>& monitor) {
  core::WindowSpec spec;
  spec.label = label;
  spec.title = "Kelto";
  spec.url = notice_address(offer);
  spec.width = 400;
  spec.height = 190;
  if (monitor && monitor->scale > 0) {
    double width = monitor->width / monitor->scale;
    double height = monitor->height / monitor->scale;
    spec.x = std::max(width - 400 - 28, 16.0);
    spec.y = std::max(height - 190 - 28, 16.0);
  }
  spec.resizable = false;
  spec.decorations = false;
  spec.transparent = true;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.visible = true;
  spec.focused = true;
  // The notice of ui/src/views/shareNotice/shareNotice.css: 6 px inside the window, 18 px corners.
  spec.outline = core::WindowOutline{.radius = 18, .inset = 6};
  return spec;
}

core::Expected<std::filesystem::path> move_to_free_name(const std::filesystem::path& part,
                                                        const std::filesystem::path& folder, const std::string& name) {
  return take_free_name(folder, name, [&](const auto& path) { return core::move_no_replace(part, path); });
}

core::Expected<StoredFile> receive_share_offer(Connection& connection, const std::filesystem::path& folder,
                                               OfferProgress& progress, ShareState& state,
                                               const ReceiveServices& services) {
  // The preamble; the length is checked before anything is allocated for the header. All of it
  // has one deadline, so that a connection that trickles or idles cannot hold its place.
  auto deadline = SteadyClock::now() + state.timings.receiver_preamble;
  std::array<char, 4> magic{};
  if (auto read = connection.read_exact_by(magic.data(), magic.size(), deadline); !read) {
    return core::fail(read.error().text);
  }
  if (magic != kMagic) return core::fail("unexpected handshake");
  std::array<char, 4> length_bytes{};
  if (auto read = connection.read_exact_by(length_bytes.data(), length_bytes.size(), deadline); !read) {
    return core::fail(read.error().text);
  }
  std::uint32_t length = from_big_endian(length_bytes);
  if (!is_valid_header_size(length)) return core::fail("bad header size");
  std::string text(length, '\0');
  if (auto read = connection.read_exact_by(text.data(), text.size(), deadline); !read) {
    return core::fail(read.error().text);
  }
  auto decoded = decode_transfer_header(text);
  if (!decoded) return std::unexpected(decoded.error());
  TransferHeader header = std::move(*decoded);

  std::optional<std::string> name = sanitize_share_file_name(header.file_name);
  if (!name) return core::fail("bad file name");
  progress.header = header;
  Ipv4 sender = connection.peer();

  if (!take_batch_approval(state, sender, header, SteadyClock::now())) {
    // The notice, and the wait for the user's answer.
    auto channel = std::make_shared<DecisionChannel>();
    std::string label = "share-" + core::uuid_v4();
    if (!insert_offer_slot(state, header.transfer_id, ShareOfferSlot{AnswerSender(channel), label, sender})) {
      connection.write_byte(kNo);
      return core::fail("share-refused");
    }
    ShareOffer offer{header.transfer_id, *name, header.size, header.peer_name};
    if (is_batch(header)) {
      offer.batch_index = header.batch_index;
      offer.batch_total = header.batch_total;
    }
    core::Expected<void> shown = core::fail("no shell");
    if (services.shell) {
      shown = services.shell->create_window(notice_window_spec(offer, label, services.shell->primary_monitor()));
    }
    if (!shown) {
      remove_pending_offer(state, header.transfer_id);
      connection.write_byte(kNo);
      return core::fail("share-ui-unavailable: " + shown.error().message);
    }
    std::optional<ShareDecision> decision = channel->wait_for(state.timings.user_answer);
    if (decision == ShareDecision::accept) {
      remove_pending_offer(state, header.transfer_id);
      if (is_batch(header)) store_batch_approval(state, sender, header, SteadyClock::now());
      close_notice(services, label);
    } else {
      close_notice(services, label);
      if (!decision) remove_pending_offer(state, header.transfer_id);
      connection.write_byte(kNo);
      return core::fail(decision ? "share-refused" : "share-expired");
    }
  }

  progress.accepted = true;
  std::uint8_t yes = kYes;
  if (auto written = connection.write_all(&yes, 1); !written) return core::fail(written.error().text);

  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return core::fail(io_error_text(made.value()));
  auto landing = Landing::open(folder, header.size);
  if (!landing) return std::unexpected(landing.error());

  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(header.size, kChunkSize)));
  std::uint64_t received = 0;
  core::Expected<void> failure;
  while (received < header.size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(header.size - received, kChunkSize));
    auto got = connection.read_some(buffer.data(), want);
    if (!got) {
      failure = core::fail(got.error().text);
      break;
    }
    if (*got == 0) {
      failure = core::fail("connection closed early");
      break;
    }
    if (auto written = core::write_all(landing->fd(), std::string_view(buffer.data(), *got)); !written) {
      failure = written;
      break;
    }
    received += *got;
    auto now = SteadyClock::now();
    if (now - progress.clock >= state.timings.progress_every) {
      progress.clock = now;
      emit_transfer(services, ShareTransferEvent{header.transfer_id, *name, header.peer_name, received, header.size,
                                                 "sending", std::nullopt});
    }
  }
  if (failure) failure = landing->finish();
  if (!failure) {
    connection.write_byte(kNo);
    return std::unexpected(failure.error());  // what landed goes with `landing`
  }

  // The final name is chosen only now, exclusively, so nothing is ever replaced.
  auto final_path = landing->place(folder, *name);
  if (!final_path) return std::unexpected(final_path.error());
  // The sender starts its next file when it reads this byte: this one stops counting first.
  if (progress.exchange_over) progress.exchange_over();
  connection.write_byte(kYes);
  return StoredFile{std::move(header), std::move(*final_path)};
}

core::Expected<void> handle_share_connection(ShareState& state, const ReceiveServices& services, Connection connection,
                                             const std::function<void()>& exchange_ended) {
  if (auto set = connection.set_read_timeout(state.timings.receiver_read); !set) return core::fail(set.error().text);
  int on = 1;
  (void)setsockopt(connection.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto folder = services.receive_folder ? services.receive_folder() : core::fail("no receive folder");
  if (!folder) return std::unexpected(folder.error());

  OfferProgress progress;
  progress.clock = SteadyClock::now();
  progress.exchange_over = exchange_ended;
  auto stored = receive_share_offer(connection, *folder, progress, state, services);
  connection.close();
  if (exchange_ended) exchange_ended();
  if (!stored) {
    if (progress.accepted && progress.header) {
      const TransferHeader& header = *progress.header;
      emit_transfer(services, ShareTransferEvent{header.transfer_id, display_name(header), header.peer_name, 0,
                                                 header.size, "error", std::nullopt});
    }
    return std::unexpected(stored.error());
  }

  const TransferHeader& header = stored->header;
  std::string shown = display_name(header);
  std::string path_text = stored->path.string();
  emit_transfer(services, ShareTransferEvent{header.transfer_id, shown, header.peer_name, header.size, header.size,
                                             "received", path_text});
  if (services.record_history) services.record_history({path_text});
  if (services.shell) {
    core::Json result;
    result["outputs"] = core::Json::array({path_text});
    result["message"] = shown;
    (void)core::emit(*services.shell, "app://file-result", result);
  }
  std::uint64_t next = static_cast<std::uint64_t>(header.batch_index) + 1;
  if (next >= header.batch_total && services.auto_reveal && services.auto_reveal() && services.reveal) {
    services.reveal(stored->path);
  }
  return {};
}

namespace {

// How long a connection thread waits for the next connection after its exchange before it ends.
constexpr auto kIdleThreadFor = std::chrono::seconds(5);

// The connection threads. Each connection has a thread of its own for its whole exchange; a thread
// whose exchange is over waits a while for the next one, so that the files of a batch, one
// connection each, do not each pay for a thread's start and end.
class ConnectionThreads : public std::enable_shared_from_this<ConnectionThreads> {
 public:
  ConnectionThreads(ShareState& state, const ReceiveServices& services, std::shared_ptr<ThreadCount> threads)
      : m_state(state), m_services(services), m_threads(std::move(threads)) {}

  // Hands the connection, already counted in, to a waiting thread or to a new one; false when no
  // thread could be started.
  bool serve(Connection connection, Ipv4 sender) {
    {
      std::lock_guard lock(m_mutex);
      if (m_idle > static_cast<int>(m_waiting.size())) {
        m_waiting.emplace_back(std::move(connection), sender);
        m_wake.notify_one();
        return true;
      }
    }
    m_threads->add();
    try {
      std::thread([self = shared_from_this(), sender, connection = std::move(connection)]() mutable {
        self->run(std::move(connection), sender);
      }).detach();
    } catch (const std::system_error&) {
      m_threads->done();
      return false;
    }
    return true;
  }

  // Lets the waiting threads end; the ones at work end after their exchange.
  void stop() {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
  }

 private:
  void run(Connection connection, Ipv4 sender) {
    while (true) {
      serve_one(std::move(connection), sender);
      std::unique_lock lock(m_mutex);
      ++m_idle;
      bool woken = m_wake.wait_for(lock, kIdleThreadFor, [this] { return m_stopping || !m_waiting.empty(); });
      --m_idle;
      if (!woken || m_waiting.empty()) break;
      std::tie(connection, sender) = std::move(m_waiting.front());
      m_waiting.pop_front();
    }
    m_threads->done();
  }

  void serve_one(Connection connection, Ipv4 sender) {
    // The caps count exchanges: a connection stops counting once its last byte is due, so that
    // the reports of one file do not hold up the next one of a batch.
    bool counted = true;
    auto release = [&] {
      if (counted) m_state.connections.remove(sender);
      counted = false;
    };
    auto handled = handle_share_connection(m_state, m_services, std::move(connection), release);
    release();
    if (!handled) core::log("Kelto share transfer failed: {}", handled.error().message);
  }

  ShareState& m_state;
  const ReceiveServices& m_services;
  std::shared_ptr<ThreadCount> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::pair<Connection, Ipv4>> m_waiting;
  int m_idle = 0;
  bool m_stopping = false;
};

}  // namespace

void accept_share_connections(Listener& listener, ShareState& state, const ReceiveServices& services,
                              const std::atomic<bool>& stop, const std::shared_ptr<ThreadCount>& threads) {
  auto workers = std::make_shared<ConnectionThreads>(state, services, threads);
  while (!stop.load()) {
    auto accepted = listener.accept();
    if (!accepted) {
      if (stop.load()) break;
      // An accept error (a connection reset before it was taken, too many open files) is passed
      // over; a short pause keeps a persistent one from spinning.
      if (accepted.error().code == EMFILE || accepted.error().code == ENFILE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      continue;
    }
    Ipv4 sender = accepted->peer();
    if (!state.connections.try_add(sender, kMaxConnections, kMaxConnectionsPerSender)) {
      continue;  // closed at once: the sender reads it as declined
    }
    // Without a thread the connection closes, and the listener serves the next.
    if (!workers->serve(std::move(*accepted), sender)) state.connections.remove(sender);
  }
  workers->stop();
}

}  // namespace share
