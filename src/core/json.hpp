#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"

namespace core {

// Records keep the member order they were built in.
using Json = nlohmann::ordered_json;

// Parses one JSON document strictly: a duplicate key in any object, a byte-order mark, invalid
// UTF-8 and trailing characters are refused. Errors read like "expected value at line 1 column 1".
Expected<Json> parse_json(std::string_view text);

// Like parse_json, except that a key repeated within an object is no error: its later value
// stands in the place of its first. The keys of the top-level object that occur more than once
// are appended to `repeated_top_keys`.
Expected<Json> parse_json_later_keys_win(std::string_view text, std::vector<std::string>& repeated_top_keys);

// A place in a JSON text, as the parse errors give it.
struct JsonLocation {
  std::size_t line = 1;
  std::size_t column = 0;
};

// Like parse_json, and also tells where the value of each member of a top-level object (or each
// element of a top-level array) ends, and where the whole value ends, so that a caller that
// decodes the value further can point at the offending part.
struct LocatedJson {
  Json value;
  std::vector<JsonLocation> member_ends;
  JsonLocation end;
};
Expected<LocatedJson> parse_json_located(std::string_view text);

// A document parsed like parse_json that also knows where each of its values ends, so that a
// decoder can name the line and column of any value it refuses, however deep.
class JsonDocument {
 public:
  static Expected<JsonDocument> parse(std::string_view text);

  const Json& value() const { return *m_value; }
  // " at line L column C" of the last byte of `part`, a value held in this document.
  std::string at(const Json& part) const;

 private:
  JsonDocument() = default;
  std::string m_text;
  std::unique_ptr<Json> m_value;  // on the heap, so that the addresses in m_ends survive a move
  std::unordered_map<const Json*, std::size_t> m_ends;
};

// " at line L column C"
std::string location_text(const JsonLocation& where);

// Compact JSON (no spaces), non-ASCII written as UTF-8; invalid UTF-8 in a string becomes U+FFFD.
std::string to_compact(const Json& value);

// Two-space indent, object members sorted by name, no final line break.
std::string to_pretty_sorted(const Json& value);

// How a value is named in a type error: `string "a"`, "integer `1`", "floating point `1.5`",
// "boolean `true`", "null", "sequence", "map".
std::string describe_unexpected(const Json& value);

// "invalid type: {what the value is}, expected {expected}"
Error invalid_type(const Json& value, std::string_view expected);

// Exact-type decoders for records and command arguments. A number is never read as a string,
// a fraction never as an integer, a negative number never as an unsigned one.
Expected<bool> decode_bool(const Json& value);
Expected<std::string> decode_string(const Json& value);
Expected<std::uint64_t> decode_u64(const Json& value);
Expected<std::uint32_t> decode_u32(const Json& value);
Expected<std::int64_t> decode_i64(const Json& value);
Expected<double> decode_f64(const Json& value);
Expected<std::vector<std::string>> decode_string_array(const Json& value);

// Reads the members of an object that stands for a record; `what` names it in errors
// ("struct NormalizedRect"). Unknown members are ignored.
class FieldReader {
 public:
  static Expected<FieldReader> open(const Json& value, std::string_view what);

  template <class Decode>
  auto required(std::string_view key, Decode decode) const -> decltype(decode(std::declval<const Json&>())) {
    const Json* member = find(key);
    if (!member) return fail("missing field `" + std::string(key) + "`");
    return decode(*member);
  }

  // Absent or null both mean none.
  template <class Decode>
  auto optional(std::string_view key, Decode decode) const
      -> Expected<std::optional<typename decltype(decode(std::declval<const Json&>()))::value_type>> {
    using T = typename decltype(decode(std::declval<const Json&>()))::value_type;
    const Json* member = find(key);
    if (!member || member->is_null()) return std::optional<T>();
    auto value = decode(*member);
    if (!value) return std::unexpected(value.error());
    return std::optional<T>(std::move(*value));
  }

  const Json* find(std::string_view key) const;

 private:
  explicit FieldReader(const Json& object) : m_object(&object) {}
  const Json* m_object;
};

}  // namespace core
