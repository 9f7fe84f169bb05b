/*
 * Brings LAN sharing up and down. Starting binds the UDP beacon socket and a TCP listener, stores
 * the identity, then runs one thread for beacons and one for incoming connections. The listener
 * must come before the identity, which carries its port. Both threads use the service's members
 * through `this`, so the destructor ends them before any member is destroyed.
 */
#include "share/share_service.hpp"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "core/log.hpp"
#include "core/part_files.hpp"
#include "core/utf8_text.hpp"
#include "core/uuid.hpp"
#include "share/beacon_loop.hpp"
#include "share/beacon_socket.hpp"

namespace share {
namespace {

// The beacon thread's view of the real world: the steady clock, getifaddrs, Asio sockets,
// standard error and the shell's events.
class SystemBeaconEnvironment : public BeaconEnvironment {
 public:
  explicit SystemBeaconEnvironment(core::Shell* shell) : m_shell(shell) {}

  Clock::time_point now() override { return Clock::now(); }
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
  std::vector<Ipv4Network> local_networks() override { return local_ipv4_networks(); }
  core::Expected<std::unique_ptr<BeaconSocket>> bind_socket() override { return bind_beacon_socket(); }
  // Text and newline go out in one fwrite, so output from other threads cannot split the line.
  void log(std::string line) override {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  void emit_peers(const std::vector<SharePeer>& peers) override {
    if (m_shell) (void)core::emit(*m_shell, "share://peers", to_json(peers));
  }

 private:
  core::Shell* m_shell;
};

void print_unavailable(const std::string& reason) { core::log("Kelto share is unavailable: {}", reason); }

}  // namespace

std::string device_name_from(std::optional<std::string_view> candidate) {
  if (!candidate) return "Kelto";
  // For "box.local.local" the loop below cuts 15 characters to 9, then to 3, leaving "box".
  std::string_view name = core::trim_white_space(*candidate);
  while (name.ends_with(".local")) name.remove_suffix(6);
  if (name.empty()) return "Kelto";
  return std::string(name);
}

std::string device_name() {
  // The last byte stays zero because gethostname is told of one byte less, so even a cut-off name
  // is terminated.
  char buffer[HOST_NAME_MAX + 1] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return device_name_from(std::nullopt);
  std::string_view host(buffer);
  if (core::is_blank(host)) return device_name_from(std::nullopt);
  return device_name_from(host);
}

ShareService::ShareService(ShareState& state, ReceiveServices services, std::unique_ptr<BeaconSocket> beacon_socket,
                           Listener listener, Beacon identity)
    : m_state(state),
      m_services(std::move(services)),
      m_listener(std::move(listener)),
      m_environment(std::make_unique<SystemBeaconEnvironment>(m_services.shell)) {
  // The lambda is mutable because the socket it owns is moved on into the beacon loop.
  m_beacons = std::thread([this, socket = std::move(beacon_socket), identity]() mutable {
    run_share_beacons(m_state, *m_environment, std::move(socket), identity, m_stop);
  });
  m_accepts = std::thread([this] { accept_share_connections(m_listener, m_state, m_services, m_stop, m_connections); });
}

ShareService::~ShareService() {
  m_stop.store(true);
  // Wakes an accept that is blocked; the stop flag is set first, so the woken thread finds it.
  m_listener.shut_down();
  if (m_accepts.joinable()) m_accepts.join();
  if (m_beacons.joinable()) m_beacons.join();
  // Waited for after the accept thread has ended, so that thread can start no further connections
  // meanwhile.
  m_connections->wait_zero();
}

std::unique_ptr<ShareService> start_share_service(ShareState& state, ReceiveServices services) {
  // What a receiver killed mid-transfer left behind; a live transfer of another copy keeps its mark.
  if (services.receive_folder) {
    // Without a folder the sweep is skipped and the start goes on.
    if (auto folder = services.receive_folder()) core::sweep_dead_part_files(*folder, core::is_received_part_name);
  }
  auto beacon_socket = bind_beacon_socket();
  if (!beacon_socket) {
    print_unavailable(beacon_socket.error().message);
    return nullptr;
  }
  (*beacon_socket)->configure();
  auto listener = Listener::bind_any(128);
  if (!listener) {
    print_unavailable(listener.error().message);
    return nullptr;
  }
  // Stored before the threads start, so they find an identity with the port already bound.
  Beacon identity{core::uuid_v4(), device_name(), kPlatform, listener->port(), false};
  (void)state.identity.replace(identity);
  return std::make_unique<ShareService>(state, std::move(services), std::move(*beacon_socket), std::move(*listener),
                                        std::move(identity));
}

}  // namespace share
