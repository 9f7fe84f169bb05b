#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace shell {

// Waits, on the calling thread and an X connection of its own, until each of the top-level windows
// `ids` is off the screen: its window manager frame (or the window itself, without one) unmapped
// or gone. When a compositing manager runs, it then gives it time for one more frame, since what
// the screen shows is its picture, which only follows the unmap. Gives up at `limit`.
void wait_until_unmapped(const std::string& display, const std::vector<std::uint32_t>& ids,
                         std::chrono::milliseconds limit);

}  // namespace shell
