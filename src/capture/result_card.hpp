#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/shell.hpp"
#include "core/task_runtime.hpp"

namespace capture {

// What the result-card page reads from its own address.
struct ResultCardInfo {
  std::string path;
  std::string name;
  std::string kind;
  std::uint64_t ttl_ms = 8000;

  static constexpr auto fields() {
    return std::tuple{core::field("path", &ResultCardInfo::path), core::field("name", &ResultCardInfo::name),
                      core::field("kind", &ResultCardInfo::kind), core::field("ttlMs", &ResultCardInfo::ttl_ms)};
  }
};

inline constexpr std::chrono::milliseconds kResultCardLifetime{8000};
inline constexpr double kResultCardWidth = 392;
inline constexpr double kResultCardHeight = 108;

// "name": the last component, else "Kelto"; "kind": "video" for the video extensions, else "image".
ResultCardInfo result_card_info(const std::string& path);

// "index.html?view=result-card&info=" and the lower-case hex of the info's compact JSON.
std::string result_card_url(const ResultCardInfo& info);

// The card's top-left corner in logical pixels: 26 pixels inside the right and bottom edges of the
// monitor, never nearer than 12 pixels to its left or top edge. None for a scale factor that is not
// a positive number.
std::optional<core::Point> result_card_position(const core::Monitor& primary);

// Opens a card for the saved file at the bottom right of the primary monitor, without taking the
// focus, and closes it after `lifetime` unless it was closed or hidden before. Fails with the
// shell's text when the window cannot be made.
core::Expected<void> show_result_card(core::Shell& shell, core::TaskRuntime& runtime, const std::string& path,
                                      std::chrono::milliseconds lifetime = kResultCardLifetime);

}  // namespace capture
