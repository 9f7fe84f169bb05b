/*
 * Exercises the in-memory state behind sharing: known peers, connection counts per sender, offers
 * waiting for an answer, and the name this device shows. The peer tests put entries straight into
 * the locked map and read them back as a sorted list, as JSON and by id. The offer tests keep a
 * DecisionChannel and store an AnswerSender made from it in the pending offers, so an answer, a
 * closed window or a removed slot shows up as the result of waiting on the channel.
 */
#include "share/share_state.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "share/share_service.hpp"

namespace share {
namespace {

using namespace std::chrono_literals;

// The first number lands in the highest byte, so ip(10, 0, 0, 7) is 0x0A000007. Each part must
// stay within 0 to 255 or it spills into its neighbour.
constexpr Ipv4 ip(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

// emplace keeps an entry that is already there, so a second call with the same id changes nothing.
// Tests that need several peers must give each its own id.
void add_peer(ShareState& state, const std::string& id, const std::string& name, Ipv4 address = ip(10, 0, 0, 7),
              std::uint16_t port = 50123) {
  state.peers.lock()->emplace(id, ShareRemotePeer{name, "linux", address, port, Clock::now()});
}

TEST(PeerList, SortsByLowerCasedNameAndLeavesOutTheOwnId) {
  ShareState state;
  (void)state.identity.replace(Beacon{"me", "Me", "linux", 1, false});
  add_peer(state, "b", "bob");
  add_peer(state, "a", "Alice");
  add_peer(state, "me", "Aaron");  // would sort first, but it is this device
  add_peer(state, "e", "Émile");
  add_peer(state, "z", "al");
  std::vector<std::string> names;
  for (const SharePeer& peer : share_peer_list(state)) names.push_back(peer.name);
  // Sorting by the raw bytes would put "Alice" before "al", because capitals come first in ASCII.
  // "Émile" ends up last since the UTF-8 bytes of é lie above the ASCII letters.
  EXPECT_EQ(names, (std::vector<std::string>{"al", "Alice", "bob", "Émile"}));
}

TEST(ConnectionCounts, CapsEachSenderBelowTheTotalAndFreesPlacesAgain) {
  ConnectionCounts counts;
  Ipv4 a = ip(10, 0, 0, 2);
  Ipv4 b = ip(10, 0, 0, 3);
  Ipv4 c = ip(10, 0, 0, 4);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(counts.try_add(a, 5, 2));
  EXPECT_FALSE(counts.try_add(a, 5, 2));  // the sender's cap, with places left in all
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(counts.try_add(b, 5, 2));
  // Now a and b hold two places each and c one, which makes the five allowed in all.
  EXPECT_TRUE(counts.try_add(c, 5, 2));
  EXPECT_FALSE(counts.try_add(c, 5, 2));  // the total cap
  counts.remove(a);
  EXPECT_TRUE(counts.try_add(c, 5, 2));
  // Sender a is down to one place, below its own cap, but c took the place it freed and the total
  // is back at five.
  EXPECT_FALSE(counts.try_add(a, 5, 2));
  counts.remove(ip(10, 0, 0, 9));  // never counted: changes nothing
  // Had the unknown address lowered the total, this call would have got in.
  EXPECT_FALSE(counts.try_add(a, 5, 2));
  counts.remove(b);
  EXPECT_TRUE(counts.try_add(a, 5, 2));
}

TEST(PeerList, PayloadAndLookup) {
  ShareState state;
  add_peer(state, "Peer-1", "bob", ip(10, 0, 0, 7), 50123);
  EXPECT_EQ(core::to_compact(to_json(share_peer_list(state))),
            R"([{"id":"Peer-1","name":"bob","platform":"linux","address":"10.0.0.7:50123"}])");
  auto found = find_share_peer(state, "Peer-1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "bob");
  EXPECT_EQ(found->address, ip(10, 0, 0, 7));
  EXPECT_EQ(found->port, 50123);
  // Ids match exactly, unlike the names, whose case the sorting ignores.
  EXPECT_FALSE(find_share_peer(state, "peer-1"));
  ShareState empty;
  EXPECT_FALSE(find_share_peer(empty, "Peer-1"));
}

TEST(LowerCase, FullMapping) {
  // A capital sigma becomes ς at the end of a word and σ elsewhere, so mapping one character at a
  // time would get the last letter wrong. The ß is already lower case and stays.
  EXPECT_EQ(lower_case("ÀÉÎ Straße ΣΑΣ"), "àéî straße σας");
  EXPECT_EQ(lower_case("ABC"), "abc");
}

TEST(PendingOffers, EachOfferGetsExactlyOneDecision) {
  ShareState state;
  auto channel = std::make_shared<DecisionChannel>();
  state.pending_offers.lock()->emplace("t1", ShareOfferSlot{AnswerSender(channel), "share-x", 0});
  std::thread answer([&] { EXPECT_TRUE(answer_share_offer(state, "t1", true)); });
  EXPECT_EQ(channel->wait_for(5s), ShareDecision::accept);
  // The wait can return while the answering call is still finishing; joining first makes sure that
  // call is over before the next one tries the same offer.
  answer.join();
  // The first answer used the offer up, so neither a second answer nor the closing of its window
  // finds anything to decide.
  EXPECT_FALSE(answer_share_offer(state, "t1", false));
  EXPECT_FALSE(decline_offers_of_window(state, "share-x"));
}

TEST(PendingOffers, AClosedWindowDeclinesAndARemovedSlotClosesTheChannel) {
  ShareState state;
  auto declined = std::make_shared<DecisionChannel>();
  auto removed = std::make_shared<DecisionChannel>();
  state.pending_offers.lock()->emplace("t1", ShareOfferSlot{AnswerSender(declined), "share-a", 0});
  state.pending_offers.lock()->emplace("t2", ShareOfferSlot{AnswerSender(removed), "share-b", 0});
  EXPECT_FALSE(decline_offers_of_window(state, "share-unknown"));
  EXPECT_TRUE(decline_offers_of_window(state, "share-a"));
  EXPECT_EQ(declined->wait_for(1s), ShareDecision::decline);
  remove_pending_offer(state, "t2");
  auto started = std::chrono::steady_clock::now();
  // An empty result could also mean that the time ran out. The check on the elapsed time tells the
  // two apart: removing the slot has to end the wait well before its ten seconds.
  EXPECT_EQ(removed->wait_for(10s), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(answer_share_offer(state, "t2", true));
}

TEST(DeviceName, FromTheHostName) {
  // The cases pin the order of the steps: trim, including Unicode spaces, then drop each trailing
  // ".local" in exactly that case, then fall back to the default when nothing is left. So
  // "pc.local.local" gives "pc" and ".local" gives "Kelto".
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"  OFFICE-PC  ", "OFFICE-PC"}, {"studio.local", "studio"},   {"pc.local.local", "pc"}, {".local", "Kelto"},
      {"pc.LOCAL", "pc.LOCAL"},       {"\u00A0desk\u3000", "desk"}, {"   ", "Kelto"},         {"", "Kelto"},
      {std::nullopt, "Kelto"},
  };
  for (const auto& [candidate, expected] : cases) {
    auto view = candidate ? std::optional<std::string_view>(*candidate) : std::nullopt;
    EXPECT_EQ(device_name_from(view), expected) << candidate.value_or("(none)");
  }
  // The real host name differs between machines, so only the promise of a non-empty name can be
  // checked.
  EXPECT_FALSE(device_name().empty());
}

}  // namespace
}  // namespace share
