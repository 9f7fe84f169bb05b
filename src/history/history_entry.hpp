#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"

namespace history {

// One recent result. The member order is the key order of every JSON form.
struct HistoryEntry {
  std::string path;
  std::string kind;
  std::int64_t at = 0;  // milliseconds since 1970-01-01 UTC
  bool pinned = false;

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;

  static constexpr auto fields() {
    return std::tuple{core::field("path", &HistoryEntry::path), core::field("kind", &HistoryEntry::kind),
                      core::field("at", &HistoryEntry::at), core::field("pinned", &HistoryEntry::pinned)};
  }
};

// An object whose "path" is required and whose "kind", "at" and "pinned" may be absent (never
// null), or an array of one to four values in that order.
core::Expected<HistoryEntry> decode_history_entry(const core::Json& value);
core::Expected<std::vector<HistoryEntry>> decode_history_entries(const core::Json& value);

// history.json: an array of entries; one bad entry fails the whole text.
core::Expected<std::vector<HistoryEntry>> parse_history(std::string_view text);

// The file form: two-space indent, every key written, no final line break.
std::string history_text(const std::vector<HistoryEntry>& entries);

}  // namespace history
