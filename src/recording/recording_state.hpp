#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/file_write.hpp"
#include "core/slot.hpp"
#include "process/command.hpp"
#include "recording/recording_records.hpp"

namespace recording {

// A screen recording in progress: its record, the ffmpeg child and the write end of its stdin.
struct ActiveRecording {
  recording::RecordingSession session;
  std::filesystem::path output;
  std::unique_ptr<process::Child> process;
  core::UniqueFd stdin_pipe;
};

struct RecordingState {
  core::Slot<std::optional<ActiveRecording>> active;
  // A start is under way: the slot counts as taken, though it holds nothing yet. Changed only
  // under the lock of `active`.
  std::atomic<bool> starting{false};
};

}  // namespace recording
