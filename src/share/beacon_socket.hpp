#pragma once

#include <memory>

#include "core/error.hpp"
#include "share/beacon_loop.hpp"

namespace share {

// A UDP socket bound to 0.0.0.0:47888 through Asio, without an address-reuse option.
core::Expected<std::unique_ptr<BeaconSocket>> bind_beacon_socket();

}  // namespace share
