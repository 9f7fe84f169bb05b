#include "process/output_text.hpp"

#include <cstdint>

namespace process {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Sequence {
  std::size_t length;
  bool valid;
};

// The UTF-8 sequence at the start of `rest`: its length when valid; otherwise the bytes that one
// replacement stands for, the longest start of a valid sequence and at least one (the "maximal
// subpart" rule that Rust's and Python's decoders follow). Overlong forms, surrogates and code
// points past U+10FFFF are invalid.
Sequence next_sequence(std::string_view rest) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(rest[i]); };
  std::uint8_t lead = byte(0);
  if (lead < 0x80) return {1, true};
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t taken = 1;
  while (taken < length && taken < rest.size()) {
    std::uint8_t b = byte(taken);
    if (b < (taken == 1 ? low : 0x80) || b > (taken == 1 ? high : 0xBF)) break;
    ++taken;
  }
  return {taken, taken == length};
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    Sequence sequence = next_sequence(bytes);
    if (sequence.valid) {
      text.append(bytes.substr(0, sequence.length));
    } else {
      text.append(kReplacement);
    }
    bytes.remove_prefix(sequence.length);
  }
  return text;
}

}  // namespace process
