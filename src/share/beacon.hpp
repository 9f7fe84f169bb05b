#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"

namespace share {

// Every beacon goes to this UDP port, and the beacon socket is bound to it.
inline constexpr std::uint16_t kBeaconPort = 47888;

// IPv4 addresses are carried as 32-bit numbers in host order, so that comparing two of them
// compares them octet by octet.
using Ipv4 = std::uint32_t;

inline constexpr Ipv4 kBeaconGroup = (239u << 24) | (255u << 16) | (77u << 8) | 88u;
inline constexpr Ipv4 kLimitedBroadcast = 0xFFFFFFFFu;

// "10.0.0.7"
std::string ipv4_text(Ipv4 address);
// "10.0.0.7:50123"
std::string endpoint_text(Ipv4 address, std::uint16_t port);

// The discovery datagram. The device's own identity is one too.
struct Beacon {
  std::string id;
  std::string name;
  std::string platform;
  std::uint16_t port = 0;
  bool reply = false;

  static constexpr auto fields() {
    return std::tuple{core::field("id", &Beacon::id), core::field("name", &Beacon::name),
                      core::field("platform", &Beacon::platform), core::field("port", &Beacon::port),
                      core::field("reply", &Beacon::reply)};
  }

  friend bool operator==(const Beacon&, const Beacon&) = default;
};

// Compact JSON with the five fields in order.
core::Expected<std::string> encode_beacon(const Beacon& beacon);

// One JSON object (keys in any order, unknown keys skipped) or an array of up to five values in
// field order; missing fields take their defaults. A repeated key, a value of the wrong type, a
// port above 65535 or anything but white space around the value make the datagram invalid.
std::optional<Beacon> decode_beacon(std::string_view datagram);

// One IPv4 address of this computer with the netmask of its on-link prefix.
struct Ipv4Network {
  Ipv4 address = 0;
  Ipv4 netmask = 0;

  friend auto operator<=>(const Ipv4Network&, const Ipv4Network&) = default;
};

// The mask of the top `prefix` bits (capped at 32; 0 gives 0).
Ipv4 prefix_mask(unsigned prefix);

// Neither mask is 0.0.0.0 or 255.255.255.255; the address is not multicast, link-local (169.254),
// 0.0.0.0 or loopback (127).
bool is_usable_network(const Ipv4Network& network);

// One address as the interface query reports it.
struct InterfaceAddress {
  bool up = false;
  bool ipv4 = false;
  Ipv4 address = 0;
  unsigned prefix = 0;
};

// The usable networks of the interfaces that are up, sorted and without repeats.
std::vector<Ipv4Network> usable_networks(const std::vector<InterfaceAddress>& addresses);

// The usable networks of this computer's interfaces that are up and running (getifaddrs). Never
// fails: a failed query gives the empty list.
std::vector<Ipv4Network> local_ipv4_networks();

// The directed broadcast of each usable network, ascending and without repeats, then
// 255.255.255.255 exactly once at the end.
std::vector<Ipv4> directed_broadcasts(const std::vector<Ipv4Network>& networks);

// The host addresses to sweep, network after network in list order: the hosts of the /24 that
// holds the address when the prefix is shorter than /24, else every host of the prefix, always
// without the own address. Not sorted across networks.
std::vector<Ipv4> subnet_sweep_targets(const std::vector<Ipv4Network>& networks);

}  // namespace share
