/*
 * Runs peer discovery on the calling thread, in cycles made of short passes. A pass sends what is
 * due, waits for one datagram, records its sender and then checks whether the list of peers has
 * changed. Other threads share the peer table through its lock, and steer the loop through the
 * atomic enabled and refresh flags. While sharing is off the loop still listens and keeps the
 * table, but sends nothing. A socket failure ends the cycle, and binding is tried again until it
 * works or the loop is stopped.
 */
#include "share/beacon_loop.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace share {
namespace {

using std::chrono::milliseconds;

// A peer last seen exactly 15 seconds ago already counts as stale.
bool is_stale(const ShareRemotePeer& peer, Clock::time_point now) { return now - peer.last_seen >= kPeerStale; }

void remove_stale(PeerTable& table, Clock::time_point now) {
  std::erase_if(table, [now](const auto& entry) { return is_stale(entry.second, now); });
}

// Stores the beacon; true when its id was new and it was stored.
bool update_peer_table(ShareState& state, const Beacon& beacon, Ipv4 from, Clock::time_point now) {
  auto table = state.peers.lock();
  if (table.poisoned()) return false;
  ShareRemotePeer value{beacon.name, beacon.platform, from, beacon.port, now};
  auto it = table->find(beacon.id);
  // A known id is overwritten whole, so a changed name, address or port takes effect at once and
  // last_seen is renewed. This works even when the table is full.
  if (it != table->end()) {
    it->second = std::move(value);
    return false;
  }
  // Only a new id needs room. If all 256 entries are still fresh after the clean-up, the newcomer
  // is dropped and can get in with a later beacon.
  if (table->size() >= kMaxPeers) {
    remove_stale(*table, now);
    if (table->size() >= kMaxPeers) return false;
  }
  table->emplace(beacon.id, std::move(value));
  return true;
}

// Copies the addresses, so the table is not locked while the caller sends to them.
std::vector<Ipv4> known_peer_addresses(ShareState& state) {
  std::vector<Ipv4> out;
  auto table = state.peers.lock();
  if (table.poisoned()) return out;
  for (const auto& [id, peer] : *table) out.push_back(peer.address);
  return out;
}

bool holds_other_peer(ShareState& state) {
  std::string own_id = share_identity(state).id;
  auto table = state.peers.lock();
  if (table.poisoned()) return false;
  return std::any_of(table->begin(), table->end(), [&](const auto& entry) { return entry.first != own_id; });
}

// Joins the ids in list order, as in "a,b". A new name or address alone leaves the signature as it
// was, and so does not cause an emit.
std::string signature_of(const std::vector<SharePeer>& peers) {
  std::string out;
  for (std::size_t i = 0; i < peers.size(); ++i) {
    if (i > 0) out += ',';
    out += peers[i].id;
  }
  return out;
}

class BeaconLoop {
 public:
  BeaconLoop(ShareState& state, BeaconEnvironment& environment, std::unique_ptr<BeaconSocket> socket,
             std::string announcement, std::string answer, std::string own_id, const std::atomic<bool>& stop)
      : m_state(state),
        m_env(environment),
        m_socket(std::move(socket)),
        m_announcement(std::move(announcement)),
        m_answer(std::move(answer)),
        m_own_id(std::move(own_id)),
        m_stop(stop),
        m_buffer(2048, '\0') {}

  void run() {
    while (!m_stop.load()) {
      // The socket is missing after a failed bind. Going back to the loop condition lets a stop
      // request end the retries.
      if (!m_socket && !rebind()) continue;
      cycle();
    }
  }

 private:
  // Linux refuses a second socket on a port that is still bound (no reuse option is set), so the
  // old socket is closed before the new one is bound.
  bool rebind() {
    m_socket.reset();
    auto bound = m_env.bind_socket();
    if (bound) {
      m_socket = std::move(*bound);
      return true;
    }
    m_env.log("Kelto share retry failed: " + bound.error().message);
    // A stop request set during this wait is noticed only once it is over.
    m_env.sleep(kRetryWait);
    return false;
  }

  void cycle() {
    m_socket->configure();
    Clock::time_point start = m_env.now();
    // Setting both times back by a full interval makes the announcement and the sweep due in the
    // first pass. While sharing is off they stay due, so switching it on sends both in the next
    // pass.
    m_last_announcement = start - kAnnounceEvery;
    m_last_sweep = start - kSweepEvery;
    m_last_check = start;
    // configure() sets a time-out of its own, so the remembered one no longer holds and the first
    // pass sets it again.
    m_timeout_set.reset();
    while (!m_stop.load()) {
      // The periodic renewal would fail on Linux while the socket is bound; a new cycle
      // configures the same socket again and restarts the timers.
      if (m_env.now() - start >= kCycleLength) return;
      if (!pass()) return;
    }
  }

  // False when the socket failed and the cycle ends.
  bool pass() {
    bool enabled = m_state.enabled.load();
    // Reads and clears the flag in one step, so a request that arrives later in this pass is kept
    // for the next one. A request taken while sharing is off has no effect.
    bool refresh = m_state.refresh_requested.exchange(false);
    milliseconds timeout = enabled ? kReadTimeoutOn : kReadTimeoutOff;
    if (m_timeout_set != timeout) {
      m_socket->set_read_timeout(timeout);
      m_timeout_set = timeout;
    }
    if (enabled) send_due(refresh);

    Received got = m_socket->receive(m_buffer);
    if (got.kind == Received::Kind::datagram) {
      handle(std::string_view(m_buffer.data(), got.size), got.from, enabled);
    } else if (got.kind == Received::Kind::failed) {
      m_env.log("Kelto share beacon read failed: " + got.error);
      // The result can be ignored: after a failure the socket is null and run() tries again. After
      // a success the cycle must still end, because the new socket has not been configured.
      rebind();
      return false;
    }
    emission_check(enabled);
    return true;
  }

  void send_due(bool refresh) {
    Clock::time_point now = m_env.now();
    if (refresh || now - m_last_announcement >= kAnnounceEvery) {
      m_socket->send_to(m_announcement, kBeaconGroup);
      // Asked anew for each announcement, so a network that came up or went away is taken into
      // account.
      std::vector<Ipv4Network> networks = m_env.local_networks();
      for (Ipv4 target : directed_broadcasts(networks)) m_socket->send_to(m_announcement, target);
      for (Ipv4 peer : known_peer_addresses(m_state)) m_socket->send_to(m_announcement, peer);
      m_last_announcement = now;
    }
    if (refresh || now - m_last_sweep >= kSweepEvery) {
      std::vector<Ipv4> targets = subnet_sweep_targets(m_env.local_networks());
      // Two interfaces in one subnet yield the same hosts, and each should get a single datagram
      // per sweep.
      std::sort(targets.begin(), targets.end());
      targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
      for (Ipv4 target : targets) m_socket->send_to(m_announcement, target);
      m_last_sweep = now;
    }
  }

  void handle(std::string_view datagram, Ipv4 from, bool enabled) {
    std::optional<Beacon> beacon = decode_beacon(datagram);
    // Multicast loopback brings this device's own announcements back, hence the id check. Port 0
    // is also what a beacon without a port decodes to.
    if (!beacon || beacon->id.empty() || beacon->port == 0 || beacon->id == m_own_id) return;
    if (update_peer_table(m_state, *beacon, from, m_env.now())) {
      m_env.log(fmt::format("Kelto share: found {} on {}", beacon->name, ipv4_text(from)));
    }
    // The answer carries reply = true, so the other side does not answer it in turn and the
    // exchange ends after one round.
    if (enabled && !beacon->reply) m_socket->send_to(m_answer, from);
  }

  void emission_check(bool enabled) {
    // The slow period applies only while sharing is off and no other peer is held. With a peer in
    // the table the fast check goes on, so that its expiry is reported soon.
    milliseconds period = kEmitCheckFast;
    if (!enabled && !holds_other_peer(m_state)) period = kEmitCheckSlow;
    Clock::time_point now = m_env.now();
    if (now - m_last_check < period) return;
    m_last_check = now;
    {
      // The block releases the lock before share_peer_list is called.
      auto table = m_state.peers.lock();
      if (!table.poisoned()) remove_stale(*table, now);
    }
    std::string signature = signature_of(share_peer_list(m_state));
    // The stored signature is empty until the first check, so that check emits even a list without
    // peers. It outlives the cycles, so a new cycle does not repeat an unchanged list.
    if (m_last_signature == signature) return;
    m_last_signature = signature;
    m_env.emit_peers(share_peer_list(m_state));
  }

  ShareState& m_state;
  BeaconEnvironment& m_env;
  std::unique_ptr<BeaconSocket> m_socket;
  std::string m_announcement;
  std::string m_answer;
  std::string m_own_id;
  const std::atomic<bool>& m_stop;
  std::vector<char> m_buffer;
  Clock::time_point m_last_announcement;
  Clock::time_point m_last_sweep;
  Clock::time_point m_last_check;
  std::optional<milliseconds> m_timeout_set;
  std::optional<std::string> m_last_signature;
};

}  // namespace

void run_share_beacons(ShareState& state, BeaconEnvironment& environment, std::unique_ptr<BeaconSocket> socket,
                       const Beacon& identity, const std::atomic<bool>& stop) {
  Beacon announcement = identity;
  announcement.reply = false;
  Beacon answer = identity;
  answer.reply = true;
  auto announcement_bytes = encode_beacon(announcement);
  auto answer_bytes = encode_beacon(answer);
  // Both datagrams are encoded once, before the loop starts, and a failure of either means that no
  // discovery runs.
  if (!announcement_bytes || !answer_bytes) return;
  BeaconLoop(state, environment, std::move(socket), std::move(*announcement_bytes), std::move(*answer_bytes),
             identity.id, stop)
      .run();
}

}  // namespace share
