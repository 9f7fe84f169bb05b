#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/shell.hpp"
#include "share/share_state.hpp"
#include "share/socket_io.hpp"
#include "share/transfer_protocol.hpp"

namespace share {

// What the receiving side needs of the rest of the program.
struct ReceiveServices {
  core::Shell* shell = nullptr;
  // The folder received files go to, created; the error is the settings' text.
  std::function<core::Expected<std::filesystem::path>()> receive_folder;
  // Whether the folder is shown after the last file of a batch.
  std::function<bool()> auto_reveal;
  std::function<void(const std::vector<std::string>&)> record_history;
  // Shows the file in the file manager; failures are ignored.
  std::function<void(const std::filesystem::path&)> reveal;
};

// More connections than this at once, in all or from one sender address, are closed without a
// byte read or written. The second cap keeps one host from taking every place.
inline constexpr int kMaxConnections = 16;
inline constexpr int kMaxConnectionsPerSender = 4;

// Counts the connection threads, so that the service can wait for them when it stops.
class ThreadCount {
 public:
  void add();
  void done();
  void wait_zero();

 private:
  std::mutex m_mutex;
  std::condition_variable m_zero;
  int m_count = 0;
};

// The accept thread's body: one thread per connection, until `stop` is set and the listener is
// shut down.
void accept_share_connections(Listener& listener, ShareState& state, const ReceiveServices& services,
                              const std::atomic<bool>& stop, const std::shared_ptr<ThreadCount>& threads);

// What `receive_share_offer` leaves for its driver: the header once it was read and its name
// accepted, whether the offer was accepted, and the moment of the last progress event.
// `exchange_over`, when given, is called just before the acknowledgement of a stored file.
struct OfferProgress {
  std::optional<TransferHeader> header;
  bool accepted = false;
  std::chrono::steady_clock::time_point clock;
  std::function<void()> exchange_over;
};

struct StoredFile {
  TransferHeader header;
  std::filesystem::path path;
};

// The exchange of one connection: preamble, name check, approval or notice, content, final move,
// acknowledgement. The error is one of the receiver's texts.
core::Expected<StoredFile> receive_share_offer(Connection& connection, const std::filesystem::path& folder,
                                               OfferProgress& progress, ShareState& state,
                                               const ReceiveServices& services);

// Runs one connection and reports its outcome with events, the history and the file manager.
// `exchange_ended`, when given, is called once the exchange is over (before the acknowledgement of
// a stored file, else once the connection is closed), before the reports; it may be called twice.
core::Expected<void> handle_share_connection(ShareState& state, const ReceiveServices& services, Connection connection,
                                             const std::function<void()>& exchange_ended = {});

// Moves `part` to `name` in `folder`, or to "{stem} 2{ext}", "{stem} 3{ext}", ... when taken; never
// replaces anything. Returns the final path; the error is the system's text.
core::Expected<std::filesystem::path> move_to_free_name(const std::filesystem::path& part,
                                                        const std::filesystem::path& folder, const std::string& name);

}  // namespace share

namespace share {

// The notice window of one offer: 400 by 190, near the bottom right corner of the primary monitor
// (placed by the window system when there is none), on top, without decorations or taskbar entry.
core::WindowSpec notice_window_spec(const ShareOffer& offer, const std::string& label,
                                    const std::optional<core::Monitor>& monitor);

}  // namespace share
