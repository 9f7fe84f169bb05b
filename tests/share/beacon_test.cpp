/*
 * Checks the parts of peer discovery that need no socket: the beacon text, the choice of usable
 * networks, and the sweep and broadcast addresses computed from them. Most cases are tables that
 * pair an input with its full expected result. The usable networks are what the sweep and
 * broadcast functions work on, and those two apply the same filter again to whatever they are
 * given. One case asks the real machine and so checks only a property of the result.
 */
#include "share/beacon.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace share {
namespace {

// Comparing these numbers compares the addresses part by part, which the sorted expectations below
// depend on.
constexpr Ipv4 ip(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

// No expected beacon means that the whole datagram must be refused, not partly read.
struct DecodeCase {
  std::string datagram;
  std::optional<Beacon> expected;
};

TEST(BeaconCodec, DecodesLenientFormsAndRefusesBadContent) {
  // Missing text fields become empty and a missing reply becomes false, while unknown keys are
  // skipped. The array form takes the fields in order and may stop early, which leaves the port at
  // 0. Duplicate keys, wrong types, ports outside 0 to 65535, surplus array items, text after the
  // end and a leading byte order mark are all refused.
  const std::vector<DecodeCase> cases = {
      {R"({"id":"a","name":"n","platform":"linux","port":5,"reply":true})", Beacon{"a", "n", "linux", 5, true}},
      {R"({"port":5,"reply":false,"id":"a"})", Beacon{"a", "", "", 5, false}},
      {R"(  {"id":"a","port":7,"version":3,"extra":{"x":[1,2]}}  )", Beacon{"a", "", "", 7, false}},
      {R"(["a","n","linux",9,true])", Beacon{"a", "n", "linux", 9, true}},
      {R"(["a","n"])", Beacon{"a", "n", "", 0, false}},
      {R"({"id":"","port":0})", Beacon{"", "", "", 0, false}},  // decodes; the loop drops it
      {R"({"id":"a","port":65535})", Beacon{"a", "", "", 65535, false}},
      {R"({"id":"a","id":"b","port":5})", std::nullopt},
      {R"({"id":"a","port":"5"})", std::nullopt},
      {R"({"id":"a","port":70000})", std::nullopt},
      {R"({"id":"a","port":-1})", std::nullopt},
      {R"({"id":"a","port":5.5})", std::nullopt},
      {R"({"id":"a","port":5,"reply":"false"})", std::nullopt},
      {R"({"id":7,"port":5})", std::nullopt},
      {R"({"id":"a","port":5}x)", std::nullopt},
      {R"({"id":"a","port":5}{})", std::nullopt},
      {R"(["a","n","linux",9,true,1])", std::nullopt},
      {R"("a")", std::nullopt},
      {"", std::nullopt},
      {"\xEF\xBB\xBF{\"id\":\"a\",\"port\":5}", std::nullopt},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode_beacon(c.datagram), c.expected) << c.datagram;
  }
}

TEST(BeaconCodec, EncodesCompactInFieldOrderAndReadsBack) {
  Beacon beacon{"id-1", "Zoë \"PC\"", "linux", 50123, false};
  auto text = encode_beacon(beacon);
  ASSERT_TRUE(text);
  // Quotes are escaped, but the non-ASCII letter stays as its UTF-8 bytes. The key order is fixed.
  EXPECT_EQ(*text, R"({"id":"id-1","name":"Zoë \"PC\"","platform":"linux","port":50123,"reply":false})");
  EXPECT_EQ(decode_beacon(*text), beacon);
}

TEST(LocalNetworks, KeepsUsableAddressesOfInterfacesThatAreUpSortedOnce) {
  std::vector<InterfaceAddress> addresses = {
      {true, true, ip(192, 168, 1, 20), 24}, {true, true, ip(10, 0, 5, 7), 16},
      {true, true, ip(10, 0, 5, 7), 16},     // the same pair twice
      {false, true, ip(172, 16, 0, 1), 24},  // interface down
      {true, false, ip(172, 16, 0, 2), 24},  // not IPv4
      {true, true, ip(127, 0, 0, 1), 8},     // loopback
      {true, true, ip(169, 254, 3, 4), 16},  // link-local
      {true, true, ip(224, 0, 0, 5), 24},    // multicast
      {true, true, ip(0, 0, 0, 0), 8},       // unspecified
      {true, true, ip(10, 9, 9, 9), 32},     // mask all ones
      {true, true, ip(10, 8, 8, 8), 0},      // mask zero
      {true, true, ip(10, 7, 7, 7), 40},     // capped at 32: all ones
  };
  std::vector<Ipv4Network> expected = {{ip(10, 0, 5, 7), prefix_mask(16)}, {ip(192, 168, 1, 20), prefix_mask(24)}};
  EXPECT_EQ(usable_networks(addresses), expected);
}

TEST(LocalNetworks, QueryNeverFailsAndKeepsOnlyUsableNetworks) {
  // With no network the list is empty and nothing is checked, so this passes on a machine that is
  // offline too.
  for (const Ipv4Network& network : local_ipv4_networks()) EXPECT_TRUE(is_usable_network(network));
}

struct SweepCase {
  const char* what;
  Ipv4Network network;
  // With a count of 0 the first and last addresses are not compared.
  std::size_t count;
  Ipv4 first;
  Ipv4 last;
  Ipv4 broadcast;
};

TEST(Sweep, TargetsAndBroadcastsByPrefix) {
  const std::vector<SweepCase> cases = {
      {"/24",
       {ip(192, 168, 1, 20), prefix_mask(24)},
       253,
       ip(192, 168, 1, 1),
       ip(192, 168, 1, 254),
       ip(192, 168, 1, 255)},
      {"/16 sweeps its /24",
       {ip(10, 0, 5, 7), prefix_mask(16)},
       253,
       ip(10, 0, 5, 1),
       ip(10, 0, 5, 254),
       ip(10, 0, 255, 255)},
      {"/8", {ip(10, 1, 2, 3), prefix_mask(8)}, 253, ip(10, 1, 2, 1), ip(10, 1, 2, 254), ip(10, 255, 255, 255)},
      {"/30", {ip(10, 0, 0, 5), prefix_mask(30)}, 1, ip(10, 0, 0, 6), ip(10, 0, 0, 6), ip(10, 0, 0, 7)},
      {"/31", {ip(10, 0, 0, 4), prefix_mask(31)}, 0, 0, 0, ip(10, 0, 0, 5)},
      {"/25 upper half",
       {ip(10, 0, 0, 200), prefix_mask(25)},
       125,
       ip(10, 0, 0, 129),
       ip(10, 0, 0, 254),
       ip(10, 0, 0, 255)},
  };
  for (const SweepCase& c : cases) {
    std::vector<Ipv4> targets = subnet_sweep_targets({c.network});
    ASSERT_EQ(targets.size(), c.count) << c.what;
    // Reading the front or back of an empty list is undefined, and the /31 row gives one.
    if (c.count > 0) {
      EXPECT_EQ(targets.front(), c.first) << c.what;
      EXPECT_EQ(targets.back(), c.last) << c.what;
    }
    EXPECT_EQ(std::count(targets.begin(), targets.end(), c.network.address), 0) << c.what;
    // The limited broadcast comes last, after the directed ones.
    EXPECT_EQ(directed_broadcasts({c.network}), (std::vector<Ipv4>{c.broadcast, kLimitedBroadcast})) << c.what;
  }
}

TEST(Sweep, UnusableNetworksAreSkippedEntirely) {
  // Each row breaks one rule: a mask of all ones, a zero mask, link-local, loopback and multicast.
  std::vector<Ipv4Network> unusable = {{ip(10, 0, 0, 1), prefix_mask(32)},
                                       {ip(10, 0, 0, 1), prefix_mask(0)},
                                       {ip(169, 254, 1, 1), prefix_mask(16)},
                                       {ip(127, 0, 0, 1), prefix_mask(8)},
                                       {ip(239, 1, 1, 1), prefix_mask(24)}};
  EXPECT_TRUE(subnet_sweep_targets(unusable).empty());
  // The limited broadcast stays even when no network is usable, so announcements still have
  // somewhere to go.
  EXPECT_EQ(directed_broadcasts(unusable), std::vector<Ipv4>{kLimitedBroadcast});
  EXPECT_EQ(directed_broadcasts({}), std::vector<Ipv4>{kLimitedBroadcast});
}

TEST(Sweep, TwoAdaptersInOneSubnetShareTheirBroadcastAndSweepEachOther) {
  std::vector<Ipv4Network> two = {{ip(10, 0, 0, 5), prefix_mask(24)}, {ip(10, 0, 0, 9), prefix_mask(24)}};
  EXPECT_EQ(directed_broadcasts(two), (std::vector<Ipv4>{ip(10, 0, 0, 255), kLimitedBroadcast}));
  std::vector<Ipv4> targets = subnet_sweep_targets(two);
  // Targets are not merged: each adapter brings its own 253, leaving out only itself. That is why
  // .5 appears once, from the list of .9, and the other way round.
  EXPECT_EQ(targets.size(), 2u * 253u);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), ip(10, 0, 0, 5)), 1);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), ip(10, 0, 0, 9)), 1);
  // A broadcast list of 255.255.255.255 is never doubled.
  EXPECT_EQ(directed_broadcasts({{ip(10, 0, 0, 5), prefix_mask(1)}}).back(), kLimitedBroadcast);
}

TEST(Addresses, TextForms) {
  EXPECT_EQ(ipv4_text(ip(10, 0, 0, 7)), "10.0.0.7");
  EXPECT_EQ(endpoint_text(ip(10, 0, 0, 7), 50123), "10.0.0.7:50123");
}

}  // namespace
}  // namespace share
