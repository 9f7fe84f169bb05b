#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/fields.hpp"
#include "core/slot.hpp"

namespace capture {

// The frozen monitor image of a capture.
struct CaptureSource {
  std::string path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double monitor_x = 0;
  double monitor_y = 0;
  double scale_factor = 1;

  static constexpr auto fields() {
    return std::tuple{
        core::field("path", &CaptureSource::path),          core::field("width", &CaptureSource::width),
        core::field("height", &CaptureSource::height),      core::field("monitorX", &CaptureSource::monitor_x),
        core::field("monitorY", &CaptureSource::monitor_y), core::field("scaleFactor", &CaptureSource::scale_factor)};
  }
};

struct CaptureSession {
  std::string mode;
  CaptureSource source;

  static constexpr auto fields() {
    return std::tuple{core::field("mode", &CaptureSession::mode), core::field("source", &CaptureSession::source)};
  }
};

// One lock per slot; no code holds two slot locks at once.
struct CaptureState {
  core::Slot<std::optional<CaptureSession>> session;
  // The labels of the windows hidden for the capture, shown again when it ends.
  core::Slot<std::vector<std::string>> hidden_windows;
};

}  // namespace capture
