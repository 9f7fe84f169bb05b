#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/shell.hpp"
#include "share/beacon_loop.hpp"
#include "share/receiver.hpp"
#include "share/share_state.hpp"
#include "share/socket_io.hpp"

namespace share {

// The platform value of this program's beacons and peers.
inline constexpr const char* kPlatform = "linux";

// The device name from a candidate host name: trimmed, every trailing ".local" removed; "Kelto"
// when nothing is left or there is no candidate.
std::string device_name_from(std::optional<std::string_view> candidate);

// The device name of this computer, from its host name.
std::string device_name();

// The running service: the beacon thread and the accept thread with their sockets. Destroying it
// stops both threads and waits for the connections still being served.
class ShareService {
 public:
  ShareService(ShareState& state, ReceiveServices services, std::unique_ptr<BeaconSocket> beacon_socket,
               Listener listener, Beacon identity);
  ~ShareService();
  ShareService(const ShareService&) = delete;
  ShareService& operator=(const ShareService&) = delete;

 private:
  ShareState& m_state;
  ReceiveServices m_services;
  Listener m_listener;
  std::atomic<bool> m_stop{false};
  std::shared_ptr<ThreadCount> m_connections = std::make_shared<ThreadCount>();
  std::unique_ptr<BeaconEnvironment> m_environment;
  std::thread m_beacons;
  std::thread m_accepts;
};

// Binds UDP 47888 and a TCP listener on a free port, stores this device's identity and starts
// the two threads. When a socket cannot be bound it writes "Kelto share is unavailable: {}" and
// returns nothing; the identity then stays empty.
std::unique_ptr<ShareService> start_share_service(ShareState& state, ReceiveServices services);

}  // namespace share
