/*
 * Holds the operations on the state that the sharing threads have in common: connection counts,
 * the peer table and the offers waiting for an answer. An offer's slot owns the sending end of a
 * decision channel, on which another thread can wait. Answering takes the slot out under the
 * table's lock and sends afterwards; destroying the slot then closes the channel, which also wakes
 * a waiter when no decision was sent.
 */
#include "share/share_state.hpp"

#include <glib.h>

#include <algorithm>

#include "core/utf8_text.hpp"

namespace share {

// A refusal leaves the counts unchanged, so only a true result may be paired with remove(). With
// caps of 8 and 2, a third connection from one address is refused although the total is only 2.
bool ConnectionCounts::try_add(Ipv4 sender, int total_cap, int sender_cap) {
  std::lock_guard lock(m_mutex);
  if (m_total >= total_cap) return false;
  int& mine = m_per_sender[sender];
  if (mine >= sender_cap) return false;
  ++mine;
  ++m_total;
  return true;
}

void ConnectionCounts::remove(Ipv4 sender) {
  std::lock_guard lock(m_mutex);
  auto it = m_per_sender.find(sender);
  if (it == m_per_sender.end()) return;
  --m_total;
  // Dropping an address at zero keeps the map to senders with open connections.
  if (--it->second == 0) m_per_sender.erase(it);
}

bool DecisionChannel::send(ShareDecision decision) {
  {
    std::lock_guard lock(m_mutex);
    // The first decision wins; later ones are refused.
    if (m_closed || m_decision) return false;
    m_decision = decision;
  }
  m_changed.notify_all();
  return true;
}

std::optional<ShareDecision> DecisionChannel::wait_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  // The predicate covers spurious wake-ups and a decision sent before the wait began.
  m_changed.wait_for(lock, limit, [this] { return m_decision.has_value() || m_closed; });
  // A decision counts even if the channel was closed right after it, as happens when the answered
  // slot is destroyed.
  return m_decision;
}

void DecisionChannel::close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }
  m_changed.notify_all();
}

Beacon share_identity(ShareState& state) { return state.identity.copy().value_or(Beacon{}); }

std::string lower_case(std::string_view text) {
  // g_utf8_strdown needs valid UTF-8.
  if (!core::is_valid_utf8(text)) return std::string(text);
  gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out(lowered);
  g_free(lowered);
  return out;
}

std::vector<SharePeer> share_peer_list(ShareState& state) {
  // Copied before the peer table is locked, so the two locks are not held together.
  std::string own_id = share_identity(state).id;
  std::vector<SharePeer> list;
  {
    auto peers = state.peers.lock();
    if (peers.poisoned()) return {};
    for (const auto& [id, peer] : *peers) {
      if (id == own_id) continue;
      list.push_back(SharePeer{id, peer.name, peer.platform, endpoint_text(peer.address, peer.port)});
    }
  }
  std::vector<std::pair<std::string, SharePeer>> keyed;
  keyed.reserve(list.size());
  // Lower-casing happens once per peer and outside the lock. The name is still intact here:
  // std::move only casts, and the peer is moved from after both arguments are evaluated.
  for (SharePeer& peer : list) keyed.emplace_back(lower_case(peer.name), std::move(peer));
  // std::string compares bytes as unsigned chars, so UTF-8 sorts by code point, prefixes first.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  list.clear();
  for (auto& [key, peer] : keyed) list.push_back(std::move(peer));
  return list;
}

std::optional<FoundPeer> find_share_peer(ShareState& state, const std::string& id) {
  auto peers = state.peers.lock();
  if (peers.poisoned()) return std::nullopt;
  auto it = peers->find(id);
  if (it == peers->end()) return std::nullopt;
  return FoundPeer{it->second.name, it->second.address, it->second.port};
}

namespace {

std::optional<ShareOfferSlot> take_slot(ShareState& state, const std::string& transfer_id) {
  auto offers = state.pending_offers.lock();
  if (offers.poisoned()) return std::nullopt;
  auto it = offers->find(transfer_id);
  if (it == offers->end()) return std::nullopt;
  // Moved out before the erase: the emptied sender left in the table has no channel to close.
  ShareOfferSlot slot = std::move(it->second);
  offers->erase(it);
  return slot;
}

}  // namespace

bool answer_share_offer(ShareState& state, const std::string& transfer_id, bool accepted) {
  std::optional<ShareOfferSlot> slot = take_slot(state, transfer_id);
  if (!slot) return false;
  // Sent after the lock is released; a waiter that is gone is not an error.
  (void)slot->answer_sender.send(accepted ? ShareDecision::accept : ShareDecision::decline);
  return true;
}

// Dropping the taken slot closes its channel, so a waiter wakes with no decision.
void remove_pending_offer(ShareState& state, const std::string& transfer_id) { (void)take_slot(state, transfer_id); }

bool decline_offers_of_window(ShareState& state, const std::string& label) {
  std::optional<ShareOfferSlot> slot;
  {
    auto offers = state.pending_offers.lock();
    if (offers.poisoned()) return false;
    for (auto it = offers->begin(); it != offers->end(); ++it) {
      // The table is keyed by transfer id, so a label needs a scan; it ends at the first match, as
      // the erase invalidates the iterator.
      if (it->second.notice_label == label) {
        slot = std::move(it->second);
        offers->erase(it);
        break;
      }
    }
  }
  if (!slot) return false;
  (void)slot->answer_sender.send(ShareDecision::decline);
  return true;
}

}  // namespace share
