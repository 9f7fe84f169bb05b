#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/fields.hpp"
#include "core/slot.hpp"

namespace pins {

struct PinnedImage {
  std::uint64_t id = 0;
  std::string path;
  std::string data_url;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  static constexpr auto fields() {
    return std::tuple{core::field("id", &PinnedImage::id), core::field("path", &PinnedImage::path),
                      core::field("dataUrl", &PinnedImage::data_url), core::field("width", &PinnedImage::width),
                      core::field("height", &PinnedImage::height)};
  }
};

struct PinState {
  core::Slot<std::optional<PinnedImage>> pinned;
  // The id of the last pin whose picture was prepared; ids start at 1.
  std::atomic<std::uint64_t> counter{0};
  // Whether the pin window shows the enlarged size; a new pin starts at the base size.
  std::atomic<bool> zoomed{false};
};

}  // namespace pins
