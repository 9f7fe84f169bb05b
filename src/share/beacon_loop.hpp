#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "share/beacon.hpp"
#include "share/share_state.hpp"

namespace share {

// What one receive on the beacon socket gave.
struct Received {
  enum class Kind {
    datagram,  // `size` bytes from `from`
    nothing,   // the read time-out passed, or an error that only means "try again"
    failed,    // any other error, with its text
  };
  Kind kind = Kind::nothing;
  std::size_t size = 0;
  Ipv4 from = 0;
  std::string error;
};

// The bound UDP socket the beacon thread owns. Every failure except the receive's is ignored.
class BeaconSocket {
 public:
  virtual ~BeaconSocket() = default;
  // Broadcast on, the group joined on the default interface, multicast loopback on, 400 ms read
  // time-out.
  virtual void configure() = 0;
  virtual void set_read_timeout(std::chrono::milliseconds timeout) = 0;
  // To port 47888 of `to`.
  virtual void send_to(std::string_view datagram, Ipv4 to) = 0;
  // Waits at most the read time-out. A datagram longer than the buffer is dropped and counts as
  // nothing received.
  virtual Received receive(std::span<char> buffer) = 0;
};

// Everything the beacon thread reaches outside itself, so that its timing can be tested on a fake
// clock without a network.
class BeaconEnvironment {
 public:
  virtual ~BeaconEnvironment() = default;
  virtual Clock::time_point now() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  virtual std::vector<Ipv4Network> local_networks() = 0;
  // A new socket bound to 0.0.0.0:47888.
  virtual core::Expected<std::unique_ptr<BeaconSocket>> bind_socket() = 0;
  // A diagnostic line, without its line break.
  virtual void log(std::string line) = 0;
  virtual void emit_peers(const std::vector<SharePeer>& peers) = 0;
};

inline constexpr std::size_t kMaxPeers = 256;
inline constexpr auto kPeerStale = std::chrono::seconds(15);
inline constexpr auto kAnnounceEvery = std::chrono::seconds(2);
inline constexpr auto kSweepEvery = std::chrono::seconds(30);
inline constexpr auto kCycleLength = std::chrono::seconds(30);
inline constexpr auto kReadTimeoutOn = std::chrono::milliseconds(400);
inline constexpr auto kReadTimeoutOff = std::chrono::milliseconds(1600);
inline constexpr auto kEmitCheckFast = std::chrono::milliseconds(600);
inline constexpr auto kEmitCheckSlow = std::chrono::milliseconds(2400);
inline constexpr auto kRetryWait = std::chrono::seconds(2);

// The discovery loop: announces, sweeps, answers, keeps the peer table and emits the peer list
// when its ids change. Runs until `stop` is set (checked once per pass).
void run_share_beacons(ShareState& state, BeaconEnvironment& environment, std::unique_ptr<BeaconSocket> socket,
                       const Beacon& identity, const std::atomic<bool>& stop);

}  // namespace share
