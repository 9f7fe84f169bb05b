/*
 * Runs the beacon loop with no network and no real waiting. FakeSocket and FakeEnvironment both
 * act on one World, which holds the fake clock, the scripted input and a timed record of what the
 * loop sends and emits. A test fills the World and the shared state first, then calls run, which
 * returns after the clock has reached the end time and raised the stop flag. The checks afterwards
 * read the records and the state that the loop left behind.
 */
#include "share/beacon_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace share {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr Ipv4 ip(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

struct Sent {
  milliseconds at;
  std::string datagram;
  Ipv4 to;
};

// Entries must be listed by rising time, because only the front of the queue is looked at.
struct Scripted {
  milliseconds at;
  std::string datagram;
  Ipv4 from;
};

// A fake clock that only moves when the loop waits, and a socket fed with scripted datagrams.
struct World {
  milliseconds now{0};
  milliseconds end{60s};
  std::deque<Scripted> incoming;
  std::vector<Sent> sent;
  std::vector<std::string> lines;
  std::vector<std::pair<milliseconds, std::vector<SharePeer>>> emitted;
  // Holds only the values passed to set_read_timeout; the reset done by configure is not recorded.
  std::vector<milliseconds> timeouts;
  std::vector<Ipv4Network> networks;
  std::vector<std::string> failures;  // receive failures still to give, one per receive
  int binds = 0;
  int configures = 0;
  std::atomic<bool> stop{false};
  // Runs at the start of each receive, so a test can change the shared state in the middle of a
  // run.
  std::function<void(World&)> on_pass;

  Clock::time_point time() const { return Clock::time_point(now); }
  // The stop flag goes up on reaching the end time exactly. It is the loop that has to notice it,
  // so the current pass may still finish.
  void advance(milliseconds by) {
    now += by;
    if (now >= end) stop = true;
  }
};

class FakeSocket : public BeaconSocket {
 public:
  explicit FakeSocket(World& world) : m_world(world) {}
  void configure() override {
    ++m_world.configures;
    // Configuring brings back the short timeout, so a longer one set earlier is lost.
    m_timeout = kReadTimeoutOn;
  }
  void set_read_timeout(milliseconds timeout) override {
    m_timeout = timeout;
    m_world.timeouts.push_back(timeout);
  }
  void send_to(std::string_view datagram, Ipv4 to) override {
    m_world.sent.push_back({m_world.now, std::string(datagram), to});
  }
  // A scripted failure comes first and takes no fake time. Next comes a datagram that is due
  // within the timeout, and otherwise the whole timeout passes.
  Received receive(std::span<char> buffer) override {
    if (m_world.on_pass) m_world.on_pass(m_world);
    if (!m_world.failures.empty()) {
      std::string failure = m_world.failures.front();
      m_world.failures.erase(m_world.failures.begin());
      return Received{Received::Kind::failed, 0, 0, failure};
    }
    if (!m_world.incoming.empty() && m_world.incoming.front().at <= m_world.now + m_timeout) {
      Scripted next = m_world.incoming.front();
      m_world.incoming.pop_front();
      // The clock moves only as far as the datagram: one due at 500 ms, with the clock at 450 ms,
      // costs 50 ms. An overdue one is delivered without moving the clock.
      if (next.at > m_world.now) m_world.advance(next.at - m_world.now);
      std::copy(next.datagram.begin(), next.datagram.end(), buffer.begin());
      return Received{Received::Kind::datagram, next.datagram.size(), next.from, {}};
    }
    m_world.advance(m_timeout);
    // An empty result is how the loop learns that the timeout ran out.
    return {};
  }

 private:
  World& m_world;
  milliseconds m_timeout = kReadTimeoutOn;
};

class FakeEnvironment : public BeaconEnvironment {
 public:
  explicit FakeEnvironment(World& world) : m_world(world) {}
  Clock::time_point now() override { return m_world.time(); }
  void sleep(milliseconds duration) override { m_world.advance(duration); }
  std::vector<Ipv4Network> local_networks() override { return m_world.networks; }
  core::Expected<std::unique_ptr<BeaconSocket>> bind_socket() override {
    ++m_world.binds;
    // The new socket writes to the same World, so the records simply continue after a renewal.
    return std::unique_ptr<BeaconSocket>(std::make_unique<FakeSocket>(m_world));
  }
  void log(std::string line) override { m_world.lines.push_back(std::move(line)); }
  void emit_peers(const std::vector<SharePeer>& peers) override { m_world.emitted.emplace_back(m_world.now, peers); }

 private:
  World& m_world;
};

const Beacon kOwn{"own-id", "me", "linux", 40000, false};
// Announcement and answer differ only in the reply flag, so comparing the whole text tells them
// apart in the records.
const std::string kAnnouncement = R"({"id":"own-id","name":"me","platform":"linux","port":40000,"reply":false})";
const std::string kAnswer = R"({"id":"own-id","name":"me","platform":"linux","port":40000,"reply":true})";

// The port must fit in 16 bits, or the cast wraps: 70000 would become 4464.
std::string beacon(const std::string& id, const std::string& name, int port, bool reply) {
  return *encode_beacon(Beacon{id, name, "linux", static_cast<std::uint16_t>(port), reply});
}

class BeaconLoopTest : public ::testing::Test {
 protected:
  // The identity goes into the shared state as well as into the call. With an end time that the
  // clock never reaches, this would not return.
  void run() {
    (void)state.identity.replace(kOwn);
    FakeEnvironment environment(world);
    run_share_beacons(state, environment, std::make_unique<FakeSocket>(world), kOwn, world.stop);
  }
  std::vector<Sent> sent_to(Ipv4 to) const {
    std::vector<Sent> out;
    for (const Sent& s : world.sent) {
      if (s.to == to) out.push_back(s);
    }
    return out;
  }

  World world;
  ShareState state;
};

TEST_F(BeaconLoopTest, AnnouncesEveryTwoSecondsAndSweepsEveryThirty) {
  world.networks = {{ip(10, 0, 0, 5), prefix_mask(24)}};
  world.end = 61s;
  run();
  // Group, directed broadcast and limited broadcast at 0, 2, 4, ... 60 s.
  for (Ipv4 to : {kBeaconGroup, ip(10, 0, 0, 255), kLimitedBroadcast}) {
    std::vector<Sent> got = sent_to(to);
    ASSERT_EQ(got.size(), 31u) << ipv4_text(to);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].datagram, kAnnouncement);
      // Sends happen between two receives, so a beat may come later than its exact time by a wait.
      // The slack of 400 ms allows for that.
      EXPECT_NEAR(static_cast<double>(got[i].at.count()), 2000.0 * static_cast<double>(i), 400.0);
    }
  }
  // A sweep target: at the start and when each 30 s cycle begins.
  std::vector<Sent> swept = sent_to(ip(10, 0, 0, 1));
  ASSERT_EQ(swept.size(), 3u);
  EXPECT_EQ(swept[1].at.count() / 1000, 30);
  // The machine's own address is left out of the sweep.
  EXPECT_TRUE(sent_to(ip(10, 0, 0, 5)).empty());
  EXPECT_EQ(world.configures, 3);  // one per cycle, on the same socket
  EXPECT_EQ(world.binds, 0);
  // 31 beats to 3 addresses make 93, and 3 sweeps of 253 hosts make 759, so 852 datagrams in all.
  // 253 is the 254 hosts of a /24 less the own address.
  EXPECT_EQ(world.sent.size(), 31u * 3u + 3u * 253u);
}

TEST_F(BeaconLoopTest, StoresOthersAnswersOnlyAnnouncementsAndDropsOwnAndUnusableBeacons) {
  world.end = 5s;
  // The first four are dropped for the own id, an empty id, port 0 and unreadable text. p2 first
  // comes without name, platform and reply flag, then again from another address, which updates
  // its entry and adds no second one.
  world.incoming = {
      {100ms, beacon("own-id", "me", 40000, false), ip(10, 0, 0, 5)},
      {200ms, beacon("", "nameless", 1, false), ip(10, 0, 0, 6)},
      {300ms, beacon("p1", "zero port", 0, false), ip(10, 0, 0, 6)},
      {400ms, "not json", ip(10, 0, 0, 6)},
      {500ms, R"({"id":"p2","port":5000})", ip(10, 0, 0, 7)},
      {600ms, beacon("p3", "Replier", 6000, true), ip(10, 0, 0, 8)},
      {700ms, beacon("p2", "renamed", 5001, false), ip(10, 0, 0, 9)},
  };
  run();
  // The line appears only when an id is new, so the renamed p2 logs nothing. The double space is
  // the empty name.
  EXPECT_EQ(world.lines,
            (std::vector<std::string>{"Kelto share: found  on 10.0.0.7", "Kelto share: found Replier on 10.0.0.8"}));
  auto answers = [&](Ipv4 to) {
    return std::count_if(world.sent.begin(), world.sent.end(),
                         [&](const Sent& s) { return s.to == to && s.datagram == kAnswer; });
  };
  EXPECT_EQ(answers(ip(10, 0, 0, 7)), 1);
  // A beacon that is itself a reply gets no answer, otherwise two peers would answer each other
  // without end.
  EXPECT_EQ(answers(ip(10, 0, 0, 8)), 0);
  EXPECT_EQ(answers(ip(10, 0, 0, 9)), 1);
  EXPECT_EQ(answers(ip(10, 0, 0, 5)) + answers(ip(10, 0, 0, 6)), 0);
  std::vector<SharePeer> peers = share_peer_list(state);
  // The address comes from the sender of the last datagram and the port from its content.
  EXPECT_EQ(peers, (std::vector<SharePeer>{{"p2", "renamed", "linux", "10.0.0.9:5001"},
                                           {"p3", "Replier", "linux", "10.0.0.8:6000"}}));
  // Known peers get every later announcement directly.
  EXPECT_FALSE(sent_to(ip(10, 0, 0, 9)).empty());
}

TEST_F(BeaconLoopTest, ForgetsASilentPeerFifteenSecondsAfterItsLastBeacon) {
  world.end = 25s;
  world.incoming = {{1000ms, beacon("p1", "bob", 5000, true), ip(10, 0, 0, 7)},
                    {3000ms, beacon("p1", "bob", 5000, true), ip(10, 0, 0, 7)}};
  run();
  ASSERT_GE(world.emitted.size(), 3u);
  // The first report is an empty list, sent before the peer's first beacon at 1 s.
  EXPECT_TRUE(world.emitted[0].second.empty());
  EXPECT_LE(world.emitted[0].first, 1000ms);
  EXPECT_EQ(world.emitted[1].second.size(), 1u);
  EXPECT_EQ(world.emitted.size(), 3u);  // renewed beacons of the same id emit nothing
  EXPECT_TRUE(world.emitted[2].second.empty());
  // The last beacon came at 3 s, and 15 s of silence make 18 s. The upper bound adds one check
  // interval and one receive wait, the longest the loop can take to notice.
  EXPECT_GE(world.emitted[2].first, 18000ms);
  EXPECT_LE(world.emitted[2].first, 18000ms + kEmitCheckFast + kReadTimeoutOn);
  EXPECT_TRUE(share_peer_list(state).empty());
}

TEST_F(BeaconLoopTest, SharingOffSendsNothingButStillListensWithTheLongTimeout) {
  state.enabled = false;
  world.end = 10s;
  world.incoming = {{5000ms, beacon("p1", "alice", 5000, false), ip(10, 0, 0, 7)}};
  state.refresh_requested = true;
  run();
  EXPECT_TRUE(world.sent.empty());
  // The request is used up even though nothing may be sent, so it does not fire later when sharing
  // is turned on.
  EXPECT_FALSE(state.refresh_requested.load());
  EXPECT_EQ(world.timeouts.front(), kReadTimeoutOff);
  EXPECT_EQ(world.lines, std::vector<std::string>{"Kelto share: found alice on 10.0.0.7"});
  // Empty list after 2.4 s; once a peer is known the check runs every 600 ms.
  ASSERT_EQ(world.emitted.size(), 2u);
  EXPECT_GE(world.emitted[0].first, kEmitCheckSlow);
  EXPECT_LE(world.emitted[1].first, 5000ms + kEmitCheckFast + kReadTimeoutOff);
}

TEST_F(BeaconLoopTest, RefreshAnnouncesAndSweepsInTheNextPass) {
  world.networks = {{ip(10, 0, 0, 5), prefix_mask(30)}};
  world.end = 3s;
  std::optional<milliseconds> asked;
  world.on_pass = [&](World& w) {
    // Asks once only, because the time stays set after the first request.
    if (!asked && w.now >= 1000ms) {
      asked = w.now;
      state.refresh_requested = true;
    }
  };
  run();
  std::vector<Sent> swept = sent_to(ip(10, 0, 0, 6));
  // One sweep at the start and one for the request; the run ends long before the next 30 s cycle.
  ASSERT_EQ(swept.size(), 2u);
  ASSERT_TRUE(asked);
  EXPECT_GT(swept[1].at, *asked);
  EXPECT_LE(swept[1].at, *asked + kReadTimeoutOn);
}

TEST_F(BeaconLoopTest, AReceiveErrorIsLoggedAndTheSocketRenewed) {
  world.end = 3s;
  world.failures = {"Network is down (os error 100)"};
  run();
  ASSERT_FALSE(world.lines.empty());
  EXPECT_EQ(world.lines[0], "Kelto share beacon read failed: Network is down (os error 100)");
  // The first socket is handed in by run and is not counted, so this one bind is the replacement.
  // Both sockets are configured once.
  EXPECT_EQ(world.binds, 1);
  EXPECT_EQ(world.configures, 2);
}

TEST_F(BeaconLoopTest, AFullTableTakesANewPeerOnlyInPlaceOfStaleOnes) {
  {
    // The braces release the lock before run, whose loop needs the same table.
    auto table = state.peers.lock();
    for (std::size_t i = 0; i < kMaxPeers; ++i) {
      // Half of them were last heard long ago.
      Clock::time_point seen = i % 2 ? Clock::time_point(0ms) : Clock::time_point(100s);
      table->emplace("old" + std::to_string(i), ShareRemotePeer{"n", "linux", ip(10, 1, 0, 1), 1, seen});
    }
  }
  world.now = 100s;
  world.end = 100s + 300ms;
  world.incoming = {{100s + 100ms, beacon("new", "fresh", 5000, true), ip(10, 0, 0, 7)}};
  run();
  EXPECT_EQ(world.lines, std::vector<std::string>{"Kelto share: found fresh on 10.0.0.7"});
  EXPECT_TRUE(find_share_peer(state, "new"));
  // The stale half is gone and the new peer was added to the fresh half.
  EXPECT_EQ(state.peers.lock()->size(), kMaxPeers / 2 + 1);
}

TEST_F(BeaconLoopTest, AFullTableOfFreshPeersStoresNothingButStillAnswers) {
  world.now = 100s;
  {
    auto table = state.peers.lock();
    for (std::size_t i = 0; i < kMaxPeers; ++i) {
      // Each entry was heard at the current fake time, so none can give up its place.
      table->emplace("p" + std::to_string(i), ShareRemotePeer{"n", "linux", ip(10, 1, 0, 1), 1, world.time()});
    }
  }
  world.end = 100s + 300ms;
  world.incoming = {{100s + 100ms, beacon("new", "fresh", 5000, false), ip(10, 0, 0, 7)}};
  run();
  EXPECT_TRUE(world.lines.empty());
  EXPECT_FALSE(find_share_peer(state, "new"));
  // A peer that is not stored gets no direct announcements, so this one datagram is the answer to
  // its beacon.
  EXPECT_EQ(sent_to(ip(10, 0, 0, 7)).size(), 1u);
}

}  // namespace
}  // namespace share
