/*
 * Turns recent results from JSON into entries and back into the text of history.json.
 * parse_history parses the text and hands the document to decode_history_entries, which decodes
 * element by element and gives up at the first error. An entry may be an array read by position or
 * an object read by key; both forms go through one reader table, so a value is checked the same
 * way in either. history_text is the way back, in the key order that the entry type lists.
 */
#include "history/history_entry.hpp"

#include <fmt/format.h>

namespace history {
namespace {

constexpr std::string_view kRecord = "struct HistoryEntry";

core::Expected<void> read_kind(const core::Json& value, HistoryEntry& entry) {
  auto kind = core::decode_string(value);
  if (!kind) return std::unexpected(kind.error());
  entry.kind = std::move(*kind);
  return {};
}

core::Expected<void> read_at(const core::Json& value, HistoryEntry& entry) {
  auto at = core::decode_i64(value);
  if (!at) return std::unexpected(at.error());
  entry.at = *at;
  return {};
}

core::Expected<void> read_pinned(const core::Json& value, HistoryEntry& entry) {
  auto pinned = core::decode_bool(value);
  if (!pinned) return std::unexpected(pinned.error());
  entry.pinned = *pinned;
  return {};
}

core::Expected<void> read_path(const core::Json& value, HistoryEntry& entry) {
  auto path = core::decode_string(value);
  if (!path) return std::unexpected(path.error());
  entry.path = std::move(*path);
  return {};
}

using Reader = core::Expected<void> (*)(const core::Json&, HistoryEntry&);
struct Member {
  const char* key;
  Reader read;
};
// The order is that of the array form: element i is read by kMembers[i]. It also decides which
// error is reported when several members are wrong.
constexpr Member kMembers[] = {{"path", read_path}, {"kind", read_kind}, {"at", read_at}, {"pinned", read_pinned}};

}  // namespace

core::Expected<HistoryEntry> decode_history_entry(const core::Json& value) {
  HistoryEntry entry;
  if (value.is_array()) {
    if (value.empty()) return core::fail(fmt::format("invalid length 0, expected {} with 4 elements", kRecord));
    // More than four values would index past kMembers. Fewer are fine: two values set path and
    // kind and leave at as 0 and pinned as false.
    if (value.size() > 4) {
      return core::fail(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto read = kMembers[i].read(value[i], entry); !read) return std::unexpected(read.error());
    }
    return entry;
  }
  auto reader = core::FieldReader::open(value, kRecord);
  if (!reader) return std::unexpected(reader.error());
  // Checked ahead of the loop, so a missing path is reported before a wrong type in another
  // member.
  if (!reader->find("path")) return core::fail("missing field `path`");
  for (const Member& member : kMembers) {
    // A present key must carry its type; null is no way to leave it out.
    if (const core::Json* found = reader->find(member.key)) {
      if (auto read = member.read(*found, entry); !read) return std::unexpected(read.error());
    }
  }
  return entry;
}

core::Expected<std::vector<HistoryEntry>> decode_history_entries(const core::Json& value) {
  if (!value.is_array()) return std::unexpected(core::invalid_type(value, "a sequence"));
  std::vector<HistoryEntry> entries;
  entries.reserve(value.size());
  for (const core::Json& element : value) {
    auto entry = decode_history_entry(element);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

core::Expected<std::vector<HistoryEntry>> parse_history(std::string_view text) {
  auto document = core::parse_json(text);
  if (!document) return std::unexpected(document.error());
  return decode_history_entries(*document);
}

std::string history_text(const std::vector<HistoryEntry>& entries) {
  // A path need not be valid UTF-8; with this handler bad bytes become U+FFFD, where the default
  // one would throw.
  return core::to_json(entries).dump(2, ' ', false, core::Json::error_handler_t::replace);
}

}  // namespace history
