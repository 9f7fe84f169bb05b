#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/fields.hpp"

namespace recording {

// The records the recording commands reply with, written through their field tables; the member
// names are the page's.

struct RecordingSession {
  std::string output;
  std::int64_t started_at = 0;

  static constexpr auto fields() {
    return std::tuple{core::field("output", &RecordingSession::output),
                      core::field("startedAt", &RecordingSession::started_at)};
  }
};

struct RecordingCapabilities {
  bool audio = false;
  bool fps = true;

  static constexpr auto fields() {
    return std::tuple{core::field("audio", &RecordingCapabilities::audio),
                      core::field("fps", &RecordingCapabilities::fps)};
  }
};

}  // namespace recording
