/*
 * Turns beacons into JSON and back, and works out the IPv4 addresses that discovery sends to.
 * Decoding takes an object or an array, and both forms store their values through the same indexed
 * reader. The address half starts from the interface query, keeps the usable networks, and derives
 * broadcast addresses and sweep targets from them. Nothing is kept between calls, so the functions
 * can be called in any order.
 */
#include "share/beacon.hpp"

#include <fmt/format.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <limits>

#include "core/json.hpp"

namespace share {
namespace {

using core::Json;

// The sort has to come first, because std::unique drops only equal neighbours.
void sort_unique(std::vector<Ipv4>& addresses) {
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
}

// Reads one field of a beacon in place; false when its value has the wrong type or range.
bool read_field(std::size_t index, const Json& value, Beacon& out) {
  switch (index) {
    case 0:
    case 1:
    case 2: {
      if (!value.is_string()) return false;
      std::string& field = index == 0 ? out.id : index == 1 ? out.name : out.platform;
      field = value.get<std::string>();
      return true;
    }
    case 3: {
      auto port = core::decode_u64(value);
      // The range is checked before the cast, which would otherwise turn 65536 into port 0.
      if (!port || *port > std::numeric_limits<std::uint16_t>::max()) return false;
      out.port = static_cast<std::uint16_t>(*port);
      return true;
    }
    case 4:
      if (!value.is_boolean()) return false;
      out.reply = value.get<bool>();
      return true;
    default:
      return false;
  }
}

// A position here is both the slot in the array form and the case number in read_field, so the two
// must change together.
constexpr std::string_view kFields[] = {"id", "name", "platform", "port", "reply"};

}  // namespace

std::string ipv4_text(Ipv4 address) {
  return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF);
}

std::string endpoint_text(Ipv4 address, std::uint16_t port) { return fmt::format("{}:{}", ipv4_text(address), port); }

core::Expected<std::string> encode_beacon(const Beacon& beacon) { return core::to_compact(core::to_json(beacon)); }

std::optional<Beacon> decode_beacon(std::string_view datagram) {
  // The strict reader refuses repeated keys and trailing text.
  auto parsed = core::parse_json(datagram);
  if (!parsed) return std::nullopt;
  // Fields that the datagram leaves out keep these defaults, so "{}" and "[]" both decode to a
  // beacon with an empty id and port 0. Refusing such a beacon is left to the caller.
  Beacon beacon;
  if (parsed->is_object()) {
    for (const auto& [key, value] : parsed->items()) {
      auto known = std::find(std::begin(kFields), std::end(kFields), key);
      if (known == std::end(kFields)) continue;
      if (!read_field(static_cast<std::size_t>(known - std::begin(kFields)), value, beacon)) return std::nullopt;
    }
    return beacon;
  }
  if (parsed->is_array()) {
    if (parsed->size() > std::size(kFields)) return std::nullopt;
    for (std::size_t i = 0; i < parsed->size(); ++i) {
      if (!read_field(i, (*parsed)[i], beacon)) return std::nullopt;
    }
    return beacon;
  }
  return std::nullopt;
}

Ipv4 prefix_mask(unsigned prefix) {
  // Prefix 0 is answered apart because shifting a 32-bit value by 32 is undefined. Prefix 24
  // shifts by 8 and gives 0xFFFFFF00.
  if (prefix == 0) return 0;
  if (prefix >= 32) return 0xFFFFFFFFu;
  return 0xFFFFFFFFu << (32 - prefix);
}

bool is_usable_network(const Ipv4Network& network) {
  if (network.netmask == 0 || network.netmask == 0xFFFFFFFFu) return false;
  unsigned first = network.address >> 24;
  if (first >= 224 && first <= 239) return false;
  if ((network.address >> 16) == ((169u << 8) | 254u)) return false;
  if (network.address == 0) return false;
  if (first == 127) return false;
  return true;
}

std::vector<Ipv4Network> usable_networks(const std::vector<InterfaceAddress>& addresses) {
  std::vector<Ipv4Network> out;
  for (const InterfaceAddress& entry : addresses) {
    if (!entry.up || !entry.ipv4) continue;
    Ipv4Network network{entry.address, prefix_mask(std::min(entry.prefix, 32u))};
    if (is_usable_network(network)) out.push_back(network);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<Ipv4Network> local_ipv4_networks() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<InterfaceAddress> addresses;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, and the family must be known before the
    // casts to sockaddr_in below.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask) continue;
    InterfaceAddress address;
    address.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
    address.ipv4 = true;
    address.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    Ipv4 mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
    // Counting the set bits gives the prefix length, 24 for 255.255.255.0. usable_networks builds
    // the mask again from that count.
    address.prefix = static_cast<unsigned>(__builtin_popcount(mask));
    addresses.push_back(address);
  }
  freeifaddrs(list);
  return usable_networks(addresses);
}

std::vector<Ipv4> directed_broadcasts(const std::vector<Ipv4Network>& networks) {
  std::vector<Ipv4> out;
  for (const Ipv4Network& network : networks) {
    if (is_usable_network(network)) out.push_back(network.address | ~network.netmask);
  }
  sort_unique(out);
  out.push_back(kLimitedBroadcast);
  // The limited broadcast is the largest 32-bit value, so sorting again leaves it last and merges
  // it with an equal entry.
  sort_unique(out);
  return out;
}

std::vector<Ipv4> subnet_sweep_targets(const std::vector<Ipv4Network>& networks) {
  std::vector<Ipv4> out;
  for (const Ipv4Network& network : networks) {
    if (!is_usable_network(network)) continue;
    unsigned host_bits = static_cast<unsigned>(__builtin_popcount(~network.netmask));
    Ipv4 base;
    std::uint32_t hosts;
    // Nine host bits or more means a prefix of /23 or shorter. A host in a /16 thus sweeps only
    // the 254 addresses of its own /24, not 65534.
    if (host_bits >= 9) {
      base = network.address & 0xFFFFFF00u;
      hosts = 254;
    } else {
      base = network.address & network.netmask;
      hosts = (1u << host_bits) - 2;
    }
    for (std::uint32_t i = 1; i <= hosts; ++i) {
      if (base + i != network.address) out.push_back(base + i);
    }
  }
  return out;
}

}  // namespace share
