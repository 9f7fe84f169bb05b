#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/records.hpp"
#include "core/slot.hpp"

namespace app {

// The frozen monitor image of a capture.
struct CaptureSource {
  std::string path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double monitor_x = 0;
  double monitor_y = 0;
  double scale_factor = 1;
};

struct CaptureSession {
  std::string mode;
  CaptureSource source;
};

struct EditorSession {
  std::string path;
  std::string kind;
};

struct PinnedImage {
  std::uint64_t id = 0;
  std::string path;
  std::string data_url;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A screen recording in progress: its record and the recorder's own handle on the ffmpeg child.
struct ActiveRecording {
  core::RecordingSession session;
  std::shared_ptr<void> process;
};

core::Json to_json(const CaptureSession& session);
core::Json to_json(const EditorSession& session);
core::Json to_json(const PinnedImage& image);

// The shell's state of the moment, one lock per slot. No code holds two slot locks at once.
struct AppState {
  core::Slot<std::vector<std::string>> radial_files;
  core::Slot<std::string> ring_mode{"actions"};
  core::Slot<bool> dragging{false};
  core::Slot<std::vector<std::string>> hidden_windows;
  core::Slot<std::optional<CaptureSession>> capture_session;
  core::Slot<std::optional<ActiveRecording>> active_recording;
  core::Slot<std::optional<EditorSession>> editor_session;
  core::Slot<std::optional<PinnedImage>> pinned_image;
  // Read at every poll of the gesture watcher; nothing else is ordered by it.
  std::atomic<bool> drag_enabled{true};
};

}  // namespace app
