#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/slot.hpp"
#include "share/beacon.hpp"
#include "share/timings.hpp"

namespace share {

using Clock = std::chrono::steady_clock;

// A peer that the beacon thread has heard. `port` is its TCP transfer port, not the source port
// of its datagrams.
struct ShareRemotePeer {
  std::string name;
  std::string platform;
  Ipv4 address = 0;
  std::uint16_t port = 0;
  Clock::time_point last_seen;
};

// One entry of the peer list as the page sees it.
struct SharePeer {
  std::string id;
  std::string name;
  std::string platform;
  std::string address;  // "10.0.0.7:50123"

  static constexpr auto fields() {
    return std::tuple{core::field("id", &SharePeer::id), core::field("name", &SharePeer::name),
                      core::field("platform", &SharePeer::platform), core::field("address", &SharePeer::address)};
  }

  friend bool operator==(const SharePeer&, const SharePeer&) = default;
};

using core::to_json;

enum class ShareDecision { accept, decline };

// A one-shot hand-over of a decision from the thread that answers to the thread that waits.
class DecisionChannel {
 public:
  // False when a decision was already given or the channel is closed.
  bool send(ShareDecision decision);
  // Nothing when the time passes or the channel closes without a decision.
  std::optional<ShareDecision> wait_for(std::chrono::milliseconds limit);
  void close();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::optional<ShareDecision> m_decision;
  bool m_closed = false;
};

// The sending end: dropping it closes the channel, so a waiter never waits for a sender that is
// gone.
class AnswerSender {
 public:
  AnswerSender() = default;
  explicit AnswerSender(std::shared_ptr<DecisionChannel> channel) : m_channel(std::move(channel)) {}
  AnswerSender(AnswerSender&&) = default;
  AnswerSender& operator=(AnswerSender&& other) {
    if (this != &other) {
      if (m_channel) m_channel->close();
      m_channel = std::move(other.m_channel);
    }
    return *this;
  }
  ~AnswerSender() {
    if (m_channel) m_channel->close();
  }
  bool send(ShareDecision decision) { return m_channel && m_channel->send(decision); }

 private:
  std::shared_ptr<DecisionChannel> m_channel;
};

struct ShareOfferSlot {
  AnswerSender answer_sender;
  std::string notice_label;
  // The sender's address; one notice per address is shown at a time.
  Ipv4 sender = 0;
};

// An approval of one batch from one sender: it lets through the other files of that batch, each
// index once, for 120 s.
struct BatchApproval {
  Clock::time_point approved_at;
  std::uint32_t batch_total = 0;
  std::set<std::uint32_t> indices;
};

using PeerTable = std::unordered_map<std::string, ShareRemotePeer>;
using PendingOffers = std::unordered_map<std::string, ShareOfferSlot>;
using ApprovedBatches = std::map<std::pair<Ipv4, std::string>, BatchApproval>;

// The connections being served now, in all and per sender address. Its lock is taken alone, only
// to count one connection in or out.
class ConnectionCounts {
 public:
  // Counts the connection in, unless `total_cap` connections in all or `sender_cap` from this
  // address are served already.
  bool try_add(Ipv4 sender, int total_cap, int sender_cap);
  void remove(Ipv4 sender);

 private:
  std::mutex m_mutex;
  int m_total = 0;
  std::unordered_map<Ipv4, int> m_per_sender;
};

// The one shared record of LAN sharing. Each slot has its own lock, held only for a copy, a
// lookup, an insertion or a removal; no code holds two of them at once.
struct ShareState {
  core::Slot<Beacon> identity;
  core::Slot<PeerTable> peers;
  core::Slot<PendingOffers> pending_offers;
  core::Slot<ApprovedBatches> approved_batches;
  std::atomic<bool> enabled{true};
  std::atomic<bool> refresh_requested{false};
  // Connections being served now; past a cap new ones are closed at once.
  ConnectionCounts connections;
  // Set before the service starts, read-only afterwards.
  ShareTimings timings;
};

// A copy of the identity; the empty identity when its lock is unusable.
Beacon share_identity(ShareState& state);

// The peers other than this device, sorted by their lower-cased names (stable).
std::vector<SharePeer> share_peer_list(ShareState& state);

struct FoundPeer {
  std::string name;
  Ipv4 address = 0;
  std::uint16_t port = 0;
};

// The peer with exactly this id, if the table holds it.
std::optional<FoundPeer> find_share_peer(ShareState& state, const std::string& id);

// The full Unicode lower-case mapping of UTF-8 text; invalid bytes are kept as they are.
std::string lower_case(std::string_view text);

// Removes the slot and sends the decision; false when no offer with that id was pending.
bool answer_share_offer(ShareState& state, const std::string& transfer_id, bool accepted);

// Drops the slot, if any, without sending anything.
void remove_pending_offer(ShareState& state, const std::string& transfer_id);

// Declines the offer shown in the window `label`; false when none was pending.
bool decline_offers_of_window(ShareState& state, const std::string& label);

}  // namespace share
