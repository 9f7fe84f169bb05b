#pragma once

#include <cstdint>
#include <functional>

namespace actions {

// Called with (done, total, packaging) by the few operations that report progress. Empty: none.
using Progress = std::function<void(std::uint32_t done, std::uint32_t total, bool packaging)>;

}  // namespace actions
