/*
 * Turns the records of a file transfer into text and bytes and back, and makes file names received
 * from a peer fit for use on disk. A header is written as compact JSON and read back from an
 * object or an array, both forms passing through one field reader chosen by key position. The
 * length helpers convert a 32-bit number to and from four bytes, high byte first. An offer becomes
 * JSON and then hexadecimal inside the notice page's address. The functions share no mutable
 * state, so they can be called in any order.
 */
#include "share/transfer_protocol.hpp"

#include <fmt/format.h>

#include "core/encoding.hpp"
#include "core/output_naming.hpp"
#include "core/utf8_text.hpp"
#include "core/window_labels.hpp"

namespace share {
namespace {

using core::Json;

// The position of a key here is its case in read_header_field and its place in the array form, so
// a reordering must be made in both.
constexpr std::string_view kHeaderKeys[] = {"fileName", "size",       "peerName",  "transferId",
                                            "batchId",  "batchIndex", "batchTotal"};
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxNameCharacters = 200;

// Stores one value in the field for `index`, which callers keep below 7; the last case takes index
// 6. A value of the wrong type leaves its field untouched and returns the decoder's error.
core::Expected<void> read_header_field(std::size_t index, const Json& value, TransferHeader& out) {
  auto take_string = [&](std::string& field) -> core::Expected<void> {
    auto text = core::decode_string(value);
    if (!text) return std::unexpected(text.error());
    field = std::move(*text);
    return {};
  };
  auto take_u32 = [&](std::uint32_t& field) -> core::Expected<void> {
    auto number = core::decode_u32(value);
    if (!number) return std::unexpected(number.error());
    field = *number;
    return {};
  };
  switch (index) {
    case 0:
      return take_string(out.file_name);
    case 1: {
      auto number = core::decode_u64(value);
      if (!number) return std::unexpected(number.error());
      out.size = *number;
      return {};
    }
    case 2:
      return take_string(out.peer_name);
    case 3:
      return take_string(out.transfer_id);
    case 4:
      return take_string(out.batch_id);
    case 5:
      return take_u32(out.batch_index);
    default:
      return take_u32(out.batch_total);
  }
}

// At most `characters` characters and `bytes` bytes of valid UTF-8 text.
std::string cut_text(std::string_view text, std::size_t characters, std::size_t bytes) {
  std::size_t end = 0;
  std::size_t count = 0;
  while (end < text.size() && count < characters) {
    std::size_t length = core::next_utf8_sequence(text.substr(end)).length;
    // Checked before the sequence is taken, so a character is never split: with 3-byte characters
    // and a limit of 255 bytes, the loop stops after 85, well before 200.
    if (end + length > bytes) break;
    end += length;
    ++count;
  }
  return std::string(text.substr(0, end));
}

// C0 controls, DEL and the C1 controls (U+0080..U+009F, 0xC2 0x80..0x9F in UTF-8).
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

std::string encode_transfer_header(const TransferHeader& header) { return core::to_compact(core::to_json(header)); }

core::Expected<TransferHeader> decode_transfer_header(std::string_view text) {
  auto located = core::parse_json_located(text);
  if (!located) return std::unexpected(located.error());
  const Json& value = located->value;
  TransferHeader header;
  // Gives the position just after the member at fault, or the end of the text when no such
  // position was recorded.
  auto where = [&](std::size_t member) {
    return core::location_text(member < located->member_ends.size() ? located->member_ends[member] : located->end);
  };
  if (value.is_object()) {
    std::size_t member = 0;
    for (const auto& [key, field] : value.items()) {
      auto known = std::find(std::begin(kHeaderKeys), std::end(kHeaderKeys), key);
      if (known != std::end(kHeaderKeys)) {
        auto read = read_header_field(static_cast<std::size_t>(known - std::begin(kHeaderKeys)), field, header);
        if (!read) return core::fail(read.error().message + where(member));
      }
      // Unknown keys count too, since member_ends is indexed by place in the object and not by
      // known key.
      ++member;
    }
    return header;
  }
  if (value.is_array()) {
    if (value.size() > std::size(kHeaderKeys)) {
      return core::fail(fmt::format("invalid length {}, expected struct TransferHeader with 7 elements{}", value.size(),
                                    where(std::size(kHeaderKeys))));
    }
    // A shorter array fills only the leading fields; an empty one gives a default header.
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto read = read_header_field(i, value[i], header);
      if (!read) return core::fail(read.error().message + where(i));
    }
    return header;
  }
  return core::fail(core::invalid_type(value, "struct TransferHeader").message + core::location_text(located->end));
}

// High byte first: 65536 gives 0, 1, 0, 0.
std::array<char, 4> big_endian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

std::uint32_t from_big_endian(const std::array<char, 4>& bytes) {
  std::uint32_t value = 0;
  // The cast matters where char is signed: 0x80 would otherwise extend to 0xFFFFFF80 and overwrite
  // the higher bytes.
  for (char byte : bytes) value = (value << 8) | static_cast<unsigned char>(byte);
  return value;
}

core::Json to_json(const ShareOffer& offer) {
  Json json;
  json["transferId"] = offer.transfer_id;
  json["fileName"] = offer.file_name;
  json["size"] = offer.size;
  json["peerName"] = offer.peer_name;
  json["timeoutSeconds"] = kAnswerSeconds;
  // The index counts from 0, so 2 of 3 is written and 3 of 3 is left out, as is a batch of one.
  if (offer.batch_total >= 2 && offer.batch_index < offer.batch_total) {
    json["batchIndex"] = offer.batch_index;
    json["batchTotal"] = offer.batch_total;
  }
  return json;
}

// Hexadecimal leaves only digits and letters, so no quote, "&" or "=" in a file name can break the
// query string.
std::string notice_address(const ShareOffer& offer) {
  return fmt::format("index.html?view={}&offer={}", core::windows::share_notice,
                     core::hex_encode(core::to_compact(to_json(offer))));
}

std::optional<std::string> sanitize_share_file_name(std::string_view name) {
  if (has_control_character(name) || !core::is_valid_utf8(name)) return std::nullopt;
  std::string text(name);
  for (char& c : text) {
    // Replacing single bytes is sound because a backslash byte never occurs inside a multi-byte
    // UTF-8 sequence.
    if (c == '\\') c = '/';
  }
  std::size_t slash = text.rfind('/');
  std::string_view last =
      slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(slash + 1);
  // Trimmed before the tests, so " .. " is refused like ".."; a name ending in a slash is empty
  // here and refused too.
  last = core::trim_white_space(last);
  if (last.empty() || last == "." || last == ".." || last.find(':') != std::string_view::npos) return std::nullopt;
  return cut_text(last, kMaxNameCharacters, kMaxNameBytes);
}

std::pair<std::string, std::string> split_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), std::string()};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string numbered_name(std::string_view name, unsigned n) {
  auto [stem, extension] = split_extension(name);
  // Formatting with an empty stem measures all that is added to it; for ".txt" and 2 that is "
  // 2.txt", 6 bytes, leaving 249 for the stem.
  std::size_t suffix_bytes = core::numbered_file_name("", extension, n).size();
  if (stem.size() + suffix_bytes > kMaxNameBytes) {
    // The subtraction is unsigned, so a suffix longer than the limit must give 0 and not wrap to a
    // huge room.
    std::size_t room = suffix_bytes < kMaxNameBytes ? kMaxNameBytes - suffix_bytes : 0;
    stem = cut_text(stem, std::string::npos, room);
  }
  return core::numbered_file_name(stem, extension, n);
}

}  // namespace share
