#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/shell.hpp"
#include "share/beacon.hpp"
#include "share/timings.hpp"

namespace share {

// One sent file in the reply of `share_send`.
struct ShareSendResult {
  std::string name;
  std::uint64_t size = 0;
  std::string peer;

  static constexpr auto fields() {
    return std::tuple{core::field("name", &ShareSendResult::name), core::field("size", &ShareSendResult::size),
                      core::field("peer", &ShareSendResult::peer)};
  }
};

using core::to_json;

struct SendRequest {
  std::string transfer_id;
  std::string batch_id;
  std::uint32_t batch_index = 0;
  std::uint32_t batch_total = 0;
  std::string path;
  Ipv4 address = 0;
  std::uint16_t port = 0;
  std::string peer_name;  // the receiving peer, for this device's events and the result
  std::string own_name;   // this device, for the header
};

// The name a path is offered under: its last component, or "file" when there is none or it is not
// valid UTF-8.
std::string offered_name(const std::string& path);

// Sends one file over its own connection and reports "sending" and "received" events; the error
// is one of the "share-..." keys or a system error text.
core::Expected<ShareSendResult> send_share_file(core::Shell& shell, const SendRequest& request,
                                                const ShareTimings& timings);

struct SendBatch {
  std::vector<std::string> paths;
  std::string batch_id;
  std::string peer_name;
  std::string own_name;
  Ipv4 address = 0;
  std::uint16_t port = 0;
};

// The files in order, each with a new transfer id and its own connection; stops at the first
// failure, whose text is the result. Once the receiver has accepted the batch, small files overlap
// on a few connections; they are still reported in order.
core::Expected<std::vector<ShareSendResult>> send_share_batch(core::Shell& shell, const SendBatch& batch,
                                                              const ShareTimings& timings);

}  // namespace share
