/*
 * Reads JSON text with a strict parser of its own, which stops at the first error and names its
 * line and column, and turns the resulting values into typed ones. The parser moves one cursor
 * over the text by recursive descent and can note where values end; parse_json_located and
 * JsonDocument use those notes to place later complaints in the text. The decode functions check a
 * value's type and range and word a mismatch in one common form. Output goes through the JSON
 * library, with invalid UTF-8 replaced instead of raising an exception.
 */
#include "core/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

namespace core {
namespace {

// Arrays and objects count together: 128 may be open at once and the next one fails. This bounds
// the recursion, so deeply nested input cannot use up the stack.
constexpr int kMaxDepth = 128;

// One pass over one text: the cursor and depth are not reset, so each parse needs a new Parser.
// The text is borrowed and must outlive it. Methods expect the cursor on the first byte of their
// piece and leave it just after the last.
class Parser {
 public:
  // The two vectors belong to the caller; null means that those ends are not recorded. top_ends
  // gets the ends of the outermost container's members, all_ends that of each value at any depth.
  explicit Parser(std::string_view text, std::vector<std::size_t>* top_ends = nullptr,
                  std::vector<std::size_t>* all_ends = nullptr)
      : m_text(text), m_top_ends(top_ends), m_all_ends(all_ends) {}

  // A repeated key keeps its later value in the place of its first; the repeated keys of the
  // top-level object are noted in `repeated_top_keys`.
  void let_later_keys_win(std::vector<std::string>* repeated_top_keys) {
    m_later_key_wins = true;
    m_repeated_top_keys = repeated_top_keys;
  }

  JsonLocation location(std::size_t consumed) const { return locations({consumed}).front(); }

  // The places of positions in ascending order, found in one pass over the text. A line break
  // counts once a byte after it is consumed: the column of the break itself is its line's.
  std::vector<JsonLocation> locations(const std::vector<std::size_t>& ascending) const {
    std::vector<JsonLocation> out;
    out.reserve(ascending.size());
    JsonLocation where;
    std::size_t line_start = 0;
    std::size_t scanned = 0;
    for (std::size_t consumed : ascending) {
      // In "{\n  x" the x has index 4 and so 5 bytes consumed. The scan covers indexes 0 to 3,
      // meets the break at 1, adds a line and sets line_start to 2; the column is 5 - 2 = 3.
      std::size_t bound = consumed == 0 ? 0 : std::min(m_text.size(), consumed - 1);
      for (; scanned < bound; ++scanned) {
        if (m_text[scanned] == '\n') {
          ++where.line;
          line_start = scanned + 1;
        }
      }
      // line_start and scanned carry over to the next position, which is why the positions must
      // ascend: a smaller one would be measured from a line that starts after it.
      out.push_back({where.line, consumed - line_start});
    }
    return out;
  }

  std::size_t value_end() const { return m_value_end; }

  Expected<Json> document() {
    skip_space();
    auto value = parse_value();
    if (!value) return value;
    // Taken before the trailing blanks are skipped, so the end is that of the value and not of the
    // text.
    m_value_end = m_pos;
    skip_space();
    // A second value is an error too: "1 2" fails at the 2.
    if (m_pos < m_text.size()) return error_here("trailing characters");
    return value;
  }

 private:
  // The position of an error is the line and column of the byte that caused it; at the end of the
  // input, of the last byte read.
  std::unexpected<Error> error_at(std::string_view what, std::size_t consumed) const {
    return fail(std::string(what) + location_text(location(consumed)));
  }
  void note_member_end() {
    // Called after a member's value is complete. A nested container has lowered the depth again by
    // then, so depth 1 means a direct member of the outermost one.
    if (m_top_ends && m_depth == 1) m_top_ends->push_back(m_pos);
  }
  // The byte under the cursor is the culprit and has not been consumed yet, hence the + 1. Where
  // the culprit was already read, error_at is called with m_pos itself.
  std::unexpected<Error> error_here(std::string_view what) const { return error_at(what, m_pos + 1); }
  std::unexpected<Error> error_eof(std::string_view what) const { return error_at(what, m_text.size()); }

  bool at_end() const { return m_pos >= m_text.size(); }
  char peek() const { return m_text[m_pos]; }

  void skip_space() {
    while (!at_end()) {
      char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++m_pos;
    }
  }

  Expected<Json> parse_value() {
    auto value = parse_any_value();
    // Noted after the value returns, so members come before their container: [1,[2]] gives the
    // ends of 1, 2, [2] and the whole. assign_ends relies on this order.
    if (value && m_all_ends) m_all_ends->push_back(m_pos);
    return value;
  }

  Expected<Json> parse_any_value() {
    if (at_end()) return error_eof("EOF while parsing a value");
    switch (peek()) {
      case '{':
        return parse_object();
      case '[':
        return parse_array();
      case '"': {
        auto text = parse_string();
        if (!text) return std::unexpected(text.error());
        return Json(std::move(*text));
      }
      case 't':
        return parse_literal("true", Json(true));
      case 'f':
        return parse_literal("false", Json(false));
      case 'n':
        return parse_literal("null", Json(nullptr));
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parse_number();
        return error_here("expected value");
    }
  }

  // Whatever follows the word is left to the caller: "truex" yields true here and then fails as
  // trailing characters or a missing comma.
  Expected<Json> parse_literal(std::string_view word, Json value) {
    for (char expected : word) {
      if (at_end()) return error_eof("EOF while parsing a value");
      if (peek() != expected) return error_here("expected ident");
      ++m_pos;
    }
    return value;
  }

  // Checks the grammar by hand and converts afterwards, since from_chars would accept forms that
  // JSON forbids, such as "01" or "1.".
  Expected<Json> parse_number() {
    std::size_t start = m_pos;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++m_pos;
      if (at_end()) return error_eof("EOF while parsing a value");
    }
    auto digit = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
    if (!digit()) return error_here("invalid number");
    if (peek() == '0') {
      ++m_pos;
      // A leading zero must stand alone before the point or exponent: 0.5 passes, 05 does not.
      if (digit()) return error_here("invalid number");
    } else {
      while (digit()) ++m_pos;
    }
    bool is_float = false;
    if (!at_end() && peek() == '.') {
      is_float = true;
      ++m_pos;
      if (at_end()) return error_eof("EOF while parsing a value");
      if (!digit()) return error_here("invalid number");
      while (digit()) ++m_pos;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++m_pos;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++m_pos;
      if (at_end()) return error_eof("EOF while parsing a value");
      if (!digit()) return error_here("invalid number");
      while (digit()) ++m_pos;
    }
    std::string_view token = m_text.substr(start, m_pos - start);
    // The spelling picks the stored type: 5 becomes unsigned, -5 signed, 5.0 and 5e0 floating
    // point. The decode functions below depend on this split.
    if (!is_float) {
      if (negative) {
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec == std::errc() && end == token.data() + token.size()) return Json(value);
      } else {
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec == std::errc() && end == token.data() + token.size()) return Json(value);
      }
    }
    // Integers too large for 64 bits arrive here as well: 18446744073709551616 is one above the
    // unsigned maximum and becomes a double. 1e400 fits no double and is an error.
    double value = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc() || !std::isfinite(value)) return error_at("number out of range", m_pos);
    return Json(value);
  }

  // Splits a code point into groups of six bits behind a lead byte. 0xE9 takes two bytes: 0xE9 >>
  // 6 is 3, giving C3, and the low six bits 0x29 give A9. Surrogates must not be passed in; the
  // caller has paired or refused them.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  Expected<std::uint32_t> parse_hex4() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return error_eof("EOF while parsing a string");
      char c = peek();
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return error_here("invalid escape");
      value = value * 16 + static_cast<std::uint32_t>(digit);
      ++m_pos;
    }
    return value;
  }

  // Length of the valid UTF-8 sequence at m_pos, or 0.
  std::size_t utf8_length() const {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(m_text[m_pos + i]); };
    unsigned char b0 = byte(0);
    // The lead byte tells the length. 0x80 to 0xBF are continuation bytes, which cannot begin a
    // sequence, and give 0.
    std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    // C0 and C1 could only begin overlong forms of ASCII, and F5 upwards lies beyond U+10FFFF.
    if (b0 >= 0xF5 || b0 == 0xC0 || b0 == 0xC1 || length == 0) return 0;
    // This bound must come before the loop, which reads the following bytes unchecked.
    if (m_pos + length > m_text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
      if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    if (length == 3) {
      if (b0 == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
      if (b0 == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    }
    if (length == 4) {
      // F0 with a second byte below 90 is an overlong form of something under U+10000.
      if (b0 == 0xF0 && byte(1) < 0x90) return 0;
      // F4 with a second byte from 90 on would pass U+10FFFF.
      if (b0 == 0xF4 && byte(1) >= 0x90) return 0;
    }
    return length;
  }

  // Serves both string values and object keys and returns the text with its escapes resolved. The
  // cursor must be on the opening quote.
  Expected<std::string> parse_string() {
    ++m_pos;  // opening quote
    std::string out;
    while (true) {
      if (at_end()) return error_eof("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++m_pos;
        return out;
      }
      if (c < 0x20) return error_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        ++m_pos;
        if (at_end()) return error_eof("EOF while parsing a string");
        char e = peek();
        // The escape letter is consumed before it is judged, so the errors below pass m_pos
        // without adding one.
        ++m_pos;
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            auto first = parse_hex4();
            if (!first) return std::unexpected(first.error());
            std::uint32_t cp = *first;
            // The second half of a pair means nothing without the first.
            if (cp >= 0xDC00 && cp <= 0xDFFF) return error_at("lone trailing surrogate in hex escape", m_pos);
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (m_pos + 1 >= m_text.size() || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') {
                return error_at("lone leading surrogate in hex escape", m_pos);
              }
              m_pos += 2;
              auto second = parse_hex4();
              if (!second) return std::unexpected(second.error());
              if (*second < 0xDC00 || *second > 0xDFFF) return error_at("lone leading surrogate in hex escape", m_pos);
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
            }
            append_utf8(out, cp);
            break;
          }
          default:
            return error_at("invalid escape", m_pos);
        }
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++m_pos;
        continue;
      }
      // Raw bytes are checked before they are copied, so a returned string is valid UTF-8.
      std::size_t length = utf8_length();
      if (length == 0) return error_here("invalid unicode code point");
      out.append(m_text.substr(m_pos, length));
      m_pos += length;
    }
  }

  Expected<Json> parse_array() {
    // The depth is lowered again only on success. An error ends the whole parse, so a raised count
    // does no harm there.
    if (++m_depth > kMaxDepth) return error_here("recursion limit exceeded");
    ++m_pos;
    Json array = Json::array();
    skip_space();
    if (at_end()) return error_eof("EOF while parsing a list");
    if (peek() == ']') {
      ++m_pos;
      --m_depth;
      return array;
    }
    while (true) {
      skip_space();
      // An empty array has returned above, so a bracket at this point can only follow a comma.
      if (!at_end() && peek() == ']') return error_here("trailing comma");
      auto element = parse_value();
      if (!element) return element;
      array.push_back(std::move(*element));
      note_member_end();
      skip_space();
      if (at_end()) return error_eof("EOF while parsing a list");
      if (peek() == ',') {
        ++m_pos;
        continue;
      }
      if (peek() == ']') {
        ++m_pos;
        --m_depth;
        return array;
      }
      return error_here("expected `,` or `]`");
    }
  }

  Expected<Json> parse_object() {
    if (++m_depth > kMaxDepth) return error_here("recursion limit exceeded");
    ++m_pos;
    Json object = Json::object();
    // Members are appended to the ordered map's own list: its emplace looks for the key among all
    // members before, which made large objects quadratic. The set finds duplicates instead.
    auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(object.get_ref<Json::object_t&>());
    // An index stays right when the list grows and moves its elements; a pointer to a member would
    // not.
    std::unordered_map<std::string, std::size_t> seen;  // key -> its index among the members
    skip_space();
    if (at_end()) return error_eof("EOF while parsing an object");
    if (peek() == '}') {
      ++m_pos;
      --m_depth;
      return object;
    }
    while (true) {
      skip_space();
      if (at_end()) return error_eof("EOF while parsing an object");
      if (peek() == '}') return error_here("trailing comma");
      if (peek() != '"') return error_here("key must be a string");
      auto key = parse_string();
      if (!key) return std::unexpected(key.error());
      // The index is reserved before the value is parsed. That holds because nested values go into
      // lists of their own, so this member still lands at that place.
      auto [known, first] = seen.try_emplace(*key, members.size());
      // The key has been read completely, so the error points at its closing quote.
      if (!first && !m_later_key_wins) return error_at(fmt::format("duplicate field `{}`", *key), m_pos);
      // A top-level key that appears three times is noted twice. Repeats in nested objects are
      // settled in the same way but not noted.
      if (!first && m_repeated_top_keys && m_depth == 1) m_repeated_top_keys->push_back(*key);
      skip_space();
      if (at_end()) return error_eof("EOF while parsing an object");
      if (peek() != ':') return error_here("expected `:`");
      ++m_pos;
      skip_space();
      auto value = parse_value();
      if (!value) return value;
      if (first) {
        members.emplace_back(std::move(*key), std::move(*value));
      } else {
        // {"a":1,"b":2,"a":3} ends as a = 3, then b = 2.
        members[known->second].second = std::move(*value);
      }
      note_member_end();
      skip_space();
      if (at_end()) return error_eof("EOF while parsing an object");
      if (peek() == ',') {
        ++m_pos;
        continue;
      }
      if (peek() == '}') {
        ++m_pos;
        --m_depth;
        return object;
      }
      return error_here("expected `,` or `}`");
    }
  }

  std::string_view m_text;
  std::vector<std::size_t>* m_top_ends;
  std::vector<std::size_t>* m_all_ends;
  std::size_t m_pos = 0;
  std::size_t m_value_end = 0;
  // How many arrays and objects are open at the cursor.
  int m_depth = 0;
  bool m_later_key_wins = false;
  std::vector<std::string>* m_repeated_top_keys = nullptr;
};

// Goes through the library's writer for the quotes and escapes; invalid UTF-8 becomes the
// replacement character, because the default handler would throw while an error text is being
// built.
std::string json_quoted(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string float_text(double value) {
  std::string text = fmt::format("{}", value);
  // A whole number prints without a point, so 1.0 would read "1" and look like an integer; it
  // becomes "1.0". Text with an exponent is left alone, and so are infinity and NaN.
  if (text.find_first_of(".eE") == std::string::npos && std::isfinite(value)) text += ".0";
  return text;
}

}  // namespace

Expected<Json> parse_json(std::string_view text) { return Parser(text).document(); }

Expected<Json> parse_json_later_keys_win(std::string_view text, std::vector<std::string>& repeated_top_keys) {
  Parser parser(text);
  parser.let_later_keys_win(&repeated_top_keys);
  return parser.document();
}

// Records the end of each direct member while parsing and turns the offsets into places in one
// scan. Repeated keys are refused in this mode, so the places match the members one to one; a
// plain value such as 5 has none and gets just its own end.
Expected<LocatedJson> parse_json_located(std::string_view text) {
  std::vector<std::size_t> ends;
  Parser parser(text, &ends);
  auto value = parser.document();
  if (!value) return std::unexpected(value.error());
  // The ends come in ascending order, and the whole value ends after the last of them.
  ends.push_back(parser.value_end());
  std::vector<JsonLocation> places = parser.locations(ends);
  // The last place belongs to the value itself; it is taken off again so that the list holds
  // members alone.
  JsonLocation end = places.back();
  places.pop_back();
  return LocatedJson{std::move(*value), std::move(places), end};
}

namespace {
// The values end in post-order (members before the value holding them), as the parser met them.
void assign_ends(const Json& value, const std::vector<std::size_t>& ends, std::size_t& next,
                 std::unordered_map<const Json*, std::size_t>& out) {
  if (value.is_structured()) {
    for (const Json& member : value) assign_ends(member, ends, next, out);
  }
  out[&value] = next < ends.size() ? ends[next] : 0;
  ++next;
}
}  // namespace

Expected<JsonDocument> JsonDocument::parse(std::string_view text) {
  std::vector<std::size_t> ends;
  auto value = Parser(text, nullptr, &ends).document();
  if (!value) return std::unexpected(value.error());
  JsonDocument document;
  document.m_text = std::string(text);
  // The tree goes to the heap before its addresses are taken. Moving the document then moves only
  // the pointer, and the addresses in m_ends stay true.
  document.m_value = std::make_unique<Json>(std::move(*value));
  std::size_t next = 0;
  assign_ends(*document.m_value, ends, next, document.m_ends);
  return document;
}

// A part is recognised by its address, so it must be a reference into this document's tree; a copy
// is not found and gets the end of the text. Each call scans the text from its start.
std::string JsonDocument::at(const Json& part) const {
  auto found = m_ends.find(&part);
  std::size_t end = found == m_ends.end() ? m_text.size() : found->second;
  return location_text(Parser(m_text).location(end));
}

std::string location_text(const JsonLocation& where) {
  return fmt::format(" at line {} column {}", where.line, where.column);
}

std::string to_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The detour over text rebuilds the value in a type with another member order.
std::string to_pretty_sorted(const Json& value) {
  // nlohmann::json (unlike ordered_json) keeps object members sorted by name.
  nlohmann::json sorted = nlohmann::json::parse(to_compact(value));
  return sorted.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Names the value's type for an error text, and for plain values the content too: 5 gives "integer
// `5`", 5.0 "floating point `5.0`". Arrays and objects are named without their content.
std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case Json::value_t::string:
      return "string " + json_quoted(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Error invalid_type(const Json& value, std::string_view expected) {
  return Error(fmt::format("invalid type: {}, expected {}", describe_unexpected(value), expected));
}

Expected<bool> decode_bool(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Expected<std::string> decode_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

namespace {
// Tells a wrong range from a wrong type: for u32, 4294967296 and -1 are an "invalid value", while
// "x" or 1.5 is an "invalid type". No number is rounded or cut to fit.
template <class T>
Expected<T> decode_unsigned(const Json& value, std::string_view name) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<T>::max()) {
      return fail(fmt::format("invalid value: integer `{}`, expected {}", number, name));
    }
    return static_cast<T>(number);
  }
  // The library answers yes here for unsigned numbers too, so they must have been dealt with
  // above. From parsed text, what remains was written with a minus sign.
  if (value.is_number_integer()) {
    return fail(fmt::format("invalid value: integer `{}`, expected {}", value.get<std::int64_t>(), name));
  }
  return std::unexpected(invalid_type(value, name));
}
}  // namespace

Expected<std::uint64_t> decode_u64(const Json& value) { return decode_unsigned<std::uint64_t>(value, "u64"); }
Expected<std::uint32_t> decode_u32(const Json& value) { return decode_unsigned<std::uint32_t>(value, "u32"); }

// Accepts both stored forms, since the parser keeps 5 as unsigned and -5 as signed.
Expected<std::int64_t> decode_i64(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    // 9223372036854775807 is the largest that fits; one more would turn negative in the cast.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail(fmt::format("invalid value: integer `{}`, expected i64", number));
    }
    return static_cast<std::int64_t>(number);
  }
  return std::unexpected(invalid_type(value, "i64"));
}

// Integers are welcome where a fraction is expected, so 2 reads as 2.0. Those beyond 2^53 may lose
// their last digits.
Expected<double> decode_f64(const Json& value) {
  if (value.is_number_float()) return value.get<double>();
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  return std::unexpected(invalid_type(value, "f64"));
}

// The first element that is not a string ends the whole decoding with that element's error; no
// partial list is returned.
Expected<std::vector<std::string>> decode_string_array(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& element : value) {
    auto text = decode_string(element);
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

// The object test stands here, before a reader exists, so that find can look up keys without
// testing again. `what` completes the error text as the expected thing.
Expected<FieldReader> FieldReader::open(const Json& value, std::string_view what) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, what));
  return FieldReader(value);
}

// Null means that the key is absent; a key whose value is JSON null gives a pointer to that value.
// The pointer leads into the object and lasts no longer than it. The ordered map compares keys one
// after another, so a lookup takes longer in a large object.
const Json* FieldReader::find(std::string_view key) const {
  auto it = m_object->find(std::string(key));
  return it == m_object->end() ? nullptr : &*it;
}

}  // namespace core
