#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"

namespace share {

inline constexpr std::array<char, 4> kMagic = {'K', 'L', 'T', 'X'};
inline constexpr std::uint32_t kMaxHeaderSize = 65536;
inline constexpr std::size_t kChunkSize = 65536;
inline constexpr std::uint8_t kYes = 1;
inline constexpr std::uint8_t kNo = 0;

// The record that opens every transfer.
struct TransferHeader {
  std::string file_name;
  std::uint64_t size = 0;
  std::string peer_name;
  std::string transfer_id;
  std::string batch_id;
  std::uint32_t batch_index = 0;
  std::uint32_t batch_total = 0;

  static constexpr auto fields() {
    return std::tuple{
        core::field("fileName", &TransferHeader::file_name),    core::field("size", &TransferHeader::size),
        core::field("peerName", &TransferHeader::peer_name),    core::field("transferId", &TransferHeader::transfer_id),
        core::field("batchId", &TransferHeader::batch_id),      core::field("batchIndex", &TransferHeader::batch_index),
        core::field("batchTotal", &TransferHeader::batch_total)};
  }

  friend bool operator==(const TransferHeader&, const TransferHeader&) = default;
};

// Compact JSON, the seven keys in order.
std::string encode_transfer_header(const TransferHeader& header);

// One object (unknown keys skipped) or an array of up to seven values in key order; absent values
// take their defaults. The error is the JSON reader's text (a repeated key, a wrong type, a
// number out of range, trailing text).
core::Expected<TransferHeader> decode_transfer_header(std::string_view text);

// True for 1..65536.
inline bool is_valid_header_size(std::uint32_t size) { return size >= 1 && size <= kMaxHeaderSize; }

std::array<char, 4> big_endian(std::uint32_t value);
std::uint32_t from_big_endian(const std::array<char, 4>& bytes);

// The payload of "share://transfer".
struct ShareTransferEvent {
  std::string transfer_id;
  std::string file_name;
  std::string peer_name;
  std::uint64_t sent = 0;
  std::uint64_t total = 0;
  std::string state;  // "sending", "received" or "error"
  std::optional<std::string> path;

  static constexpr auto fields() {
    return std::tuple{core::field("transferId", &ShareTransferEvent::transfer_id),
                      core::field("fileName", &ShareTransferEvent::file_name),
                      core::field("peerName", &ShareTransferEvent::peer_name),
                      core::field("sent", &ShareTransferEvent::sent),
                      core::field("total", &ShareTransferEvent::total),
                      core::field("state", &ShareTransferEvent::state),
                      core::field("path", &ShareTransferEvent::path)};
  }
};

// The records with a field table are written by core::to_json; the offer's keys depend on it.
using core::to_json;

inline constexpr std::uint64_t kAnswerSeconds = 45;

// What the notice window shows. An offer that is one file of a batch also carries its place in
// the batch (index from 0), since accepting it lets the batch's other files through.
struct ShareOffer {
  std::string transfer_id;
  std::string file_name;
  std::uint64_t size = 0;
  std::string peer_name;
  std::uint32_t batch_index = 0;
  std::uint32_t batch_total = 0;
};

core::Json to_json(const ShareOffer& offer);

// "index.html?view=share-notice&offer=" and the offer's JSON as lower-case hexadecimal.
std::string notice_address(const ShareOffer& offer);

// The last path component (after "/" or "\"), trimmed, at most 200 characters and at most 255
// bytes, cut on a character boundary. Nothing for an empty name, ".", "..", a colon, or a control
// character anywhere in the original.
std::optional<std::string> sanitize_share_file_name(std::string_view name);

// The name's stem and its extension part (".gz" of "archive.tar.gz"; empty for "notes" and
// ".profile").
std::pair<std::string, std::string> split_extension(std::string_view name);

// "{stem} {n}{extension}", the stem cut on a character boundary when the whole would not fit in
// 255 bytes.
std::string numbered_name(std::string_view name, unsigned n);

}  // namespace share
