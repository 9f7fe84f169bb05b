/*
 * Turns bytes into UTF-8 text in one pass, copying valid sequences unchanged and putting one
 * replacement character in place of each invalid one.
 */
#include "process/output_text.hpp"

#include "core/utf8_text.hpp"

namespace process {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    core::Utf8Sequence sequence = core::next_utf8_sequence(bytes);
    if (sequence.code_point) {
      text.append(bytes.substr(0, sequence.length));
    } else {
      text.append(kReplacement);
    }
    // A length of 0 would loop forever.
    bytes.remove_prefix(sequence.length);
  }
  return text;
}

}  // namespace process
