/*
 * Decodes capture records from JSON value by value and returns the first error met, so a caller
 * gets either a full record or an error. A rectangle may come as an object or as an array of its
 * four numbers.
 */
#include "capture/capture_records.hpp"

#include <fmt/format.h>

#include <array>

namespace capture {

namespace {

constexpr std::string_view kRectName = "struct NormalizedRect";

}  // namespace

core::Expected<NormalizedRect> decode_normalized_rect(const core::Json& value) {
  std::array<double, 4> numbers{};
  // The order of the keys is also the order of the array form and of the result's values: [0.1,
  // 0.2, 0.5, 0.4] reads as the object whose "width" is 0.5 and "height" 0.4.
  constexpr std::array<std::string_view, 4> keys{"x", "y", "width", "height"};
  if (value.is_array()) {
    // Shorter and longer arrays both fail: three values give "invalid length 3, expected struct
    // NormalizedRect with 4 elements".
    if (value.size() != keys.size()) {
      return core::fail(fmt::format("invalid length {}, expected {} with 4 elements", value.size(), kRectName));
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      auto number = core::decode_f64(value[i]);
      if (!number) return std::unexpected(number.error());
      numbers[i] = *number;
    }
  } else {
    auto reader = core::FieldReader::open(value, kRectName);
    if (!reader) return std::unexpected(reader.error());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      auto number = reader->required(keys[i], core::decode_f64);
      if (!number) return std::unexpected(number.error());
      numbers[i] = *number;
    }
  }
  return NormalizedRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

core::Expected<RecordingOptions> decode_recording_options(const core::Json& value) {
  auto reader = core::FieldReader::open(value, "struct RecordingOptions");
  if (!reader) return std::unexpected(reader.error());
  RecordingOptions options;
  // An absent "audio" is false; a null one is no boolean.
  if (const core::Json* audio = reader->find("audio")) {
    auto value = core::decode_bool(*audio);
    if (!value) return std::unexpected(value.error());
    options.audio = *value;
  }
  auto fps = reader->optional("fps", core::decode_u32);
  if (!fps) return std::unexpected(fps.error());
  options.fps = *fps;
  return options;
}

}  // namespace capture
