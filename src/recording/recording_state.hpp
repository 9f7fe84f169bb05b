#pragma once

#include <memory>
#include <optional>

#include "core/records.hpp"
#include "core/slot.hpp"

namespace recording {

// A screen recording in progress: its record and the recorder's own handle on the ffmpeg child.
struct ActiveRecording {
  core::RecordingSession session;
  std::shared_ptr<void> process;
};

struct RecordingState {
  core::Slot<std::optional<ActiveRecording>> active;
};

}  // namespace recording
