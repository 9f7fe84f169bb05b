/*
 * Pins down how JSON text is read, decoded and written, including the exact wording and position
 * of error messages. Two table-driven suites feed text through parse_json: one checks acceptance
 * or the error, the other hands the parsed value on to a decoder and compares its result as text.
 * Single tests then cover number precision, field lookup on an object, sorted output and the
 * positions a JsonDocument remembers. Lines and columns count from 1, and a column counts up to
 * the last character the reader had consumed.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

namespace core {
namespace {

struct ParseCase {
  std::string name;
  std::string input;
  std::string error;  // empty: parses
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseJsonTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseJsonTest, AcceptsOrRefusesWithPosition) {
  const ParseCase& c = GetParam();
  auto parsed = parse_json(c.input);
  // The empty string marks success, so a row that should fail has to spell out its full message.
  if (c.error.empty()) {
    EXPECT_TRUE(parsed.has_value()) << parsed.error().message;
  } else {
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJsonTest,
    testing::Values(
        ParseCase{"Object", R"({"a":1,"b":[true,null,"x"]})", ""},
        ParseCase{"Empty", "", "EOF while parsing a value at line 1 column 0"},
        ParseCase{"Garbage", "x", "expected value at line 1 column 1"},
        ParseCase{"ByteOrderMark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        ParseCase{"DuplicateKey", "{\"a\":1,\n \"a\":2}", "duplicate field `a` at line 2 column 4"},
        ParseCase{"NestedDuplicateKey", R"({"x":{"k":1,"k":1}})", "duplicate field `k` at line 1 column 15"},
        ParseCase{"Trailing", "{} x", "trailing characters at line 1 column 4"},
        ParseCase{"TrailingComma", "[1,]", "trailing comma at line 1 column 4"},
        ParseCase{"UnclosedObject", "{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        ParseCase{"LeadingZero", "01", "invalid number at line 1 column 2"},
        ParseCase{"ControlCharacter", "\"a\tb\"",
                  "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ParseCase{"InvalidUtf8", "\"\xC3\x28\"", "invalid unicode code point at line 1 column 2"},
        ParseCase{"LoneSurrogate", R"("\ud800")", "lone leading surrogate in hex escape at line 1 column 7"},
        ParseCase{"SurrogatePair", R"("\ud83d\ude00")", ""},
        ParseCase{"KeyNotString", "{1:2}", "key must be a string at line 1 column 2"}),
    [](const auto& info) { return info.param.name; });

TEST(ParseJson, KeepsNumbersExactAndStringsAsUtf8) {
  // The two integers are the largest unsigned and the smallest signed 64-bit values. A double
  // carries only 53 bits of precision, so a reader that went through one would round the first to
  // 18446744073709551616.
  auto parsed = parse_json(R"({"u":18446744073709551615,"i":-9223372036854775808,"f":1.5,"s":"\u00e9\ud83d\ude00"})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ((*parsed)["u"].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ((*parsed)["i"].get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE((*parsed)["f"].is_number_float());
  EXPECT_EQ((*parsed)["s"].get<std::string>(), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(to_compact(*parsed), "{\"u\":18446744073709551615,\"i\":-9223372036854775808,\"f\":1.5,\"s\":\"é😀\"}");
}

TEST(ParseJson, RefusesDeepNesting) {
  std::string deep(200, '[');
  EXPECT_FALSE(parse_json(deep).has_value());
}

struct DecodeCase {
  std::string name;
  std::string input;
  std::string expected;  // the decoded value as compact JSON, or the error text
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

// The start of the case name selects the decoder, so a new row must begin with one of these
// prefixes. Any other name yields "unknown decoder", which fails the comparison instead of passing
// unnoticed.
std::string decode_as(const std::string& name, const Json& value) {
  // Generic because the decoders return different result types; success and failure both become
  // one string, so a single expected column serves for either.
  auto show = [](auto result) -> std::string {
    if (!result) return result.error().message;
    return to_compact(Json(*result));
  };
  if (name.starts_with("Bool")) return show(decode_bool(value));
  if (name.starts_with("String")) return show(decode_string(value));
  if (name.starts_with("U64")) return show(decode_u64(value));
  if (name.starts_with("U32")) return show(decode_u32(value));
  if (name.starts_with("I64")) return show(decode_i64(value));
  if (name.starts_with("Array")) return show(decode_string_array(value));
  return "unknown decoder";
}

TEST_P(DecodeTest, ExactTypes) {
  const DecodeCase& c = GetParam();
  auto value = parse_json(c.input);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(decode_as(c.name, *value), c.expected);
}

// The messages separate two failures: "invalid type" for the wrong kind of value, "invalid value"
// for an integer outside the range, such as -1 for u64 or 4294967296 (2 to the 32nd) for u32. A
// float is refused even when it is whole, as 2.0 is. For an array holding a wrong element the
// error describes the element, not the array.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    testing::Values(DecodeCase{"BoolTrue", "true", "true"},
                    DecodeCase{"BoolFromString", R"("true")", R"(invalid type: string "true", expected a boolean)"},
                    DecodeCase{"BoolFromNumber", "1", "invalid type: integer `1`, expected a boolean"},
                    DecodeCase{"BoolFromNull", "null", "invalid type: null, expected a boolean"},
                    DecodeCase{"StringFromNumber", "12", "invalid type: integer `12`, expected a string"},
                    DecodeCase{"StringFromMap", "{}", "invalid type: map, expected a string"},
                    DecodeCase{"StringEscapesInError", R"(["a"])", "invalid type: sequence, expected a string"},
                    DecodeCase{"U64Max", "18446744073709551615", "18446744073709551615"},
                    DecodeCase{"U64Negative", "-1", "invalid value: integer `-1`, expected u64"},
                    DecodeCase{"U64Fraction", "1.5", "invalid type: floating point `1.5`, expected u64"},
                    DecodeCase{"U64WholeFloat", "2.0", "invalid type: floating point `2.0`, expected u64"},
                    DecodeCase{"U32TooLarge", "4294967296", "invalid value: integer `4294967296`, expected u32"},
                    DecodeCase{"I64Negative", "-5", "-5"}, DecodeCase{"ArrayOfStrings", R"(["a","b"])", R"(["a","b"])"},
                    DecodeCase{"ArrayWithNumber", R"(["a",1])", "invalid type: integer `1`, expected a string"},
                    DecodeCase{"ArrayFromString", R"("a")", R"(invalid type: string "a", expected a sequence)"}),
    [](const auto& info) { return info.param.name; });

TEST(FieldReader, NamesMissingFieldsAndIgnoresUnknownOnes) {
  auto value = parse_json(R"({"x":1,"extra":true})");
  auto reader = FieldReader::open(*value, "struct NormalizedRect");
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(*reader->required("x", decode_f64), 1.0);
  EXPECT_EQ(reader->required("y", decode_f64).error().message, "missing field `y`");
  // An absent optional field is a success that holds nullopt, whereas the required one above is an
  // error.
  EXPECT_EQ(reader->optional("z", decode_f64).value(), std::nullopt);
  // The second argument of open is the text placed after "expected" when the value is not an
  // object.
  EXPECT_EQ(FieldReader::open(Json(3), "struct NormalizedRect").error().message,
            "invalid type: integer `3`, expected struct NormalizedRect");
}

TEST(PrettySorted, SortsMembersWithTwoSpaceIndent) {
  Json value = Json::object();
  // Inserted in an order that is not alphabetical, so the expected text can only come from
  // sorting.
  value["outcome"] = nullptr;
  value["ok"] = false;
  value["error"] = "errNoFiles";
  EXPECT_EQ(to_pretty_sorted(value), "{\n  \"error\": \"errNoFiles\",\n  \"ok\": false,\n  \"outcome\": null\n}");
}

// Columns point at the last character of a value: the 1 in the array is column 8, and "xy" ends
// with its quote at column 20. The brace and bracket that close its parents follow at 21 and 22.
// The two spaces after the root are not counted into its end.
TEST(JsonDocument, KnowsWhereEveryValueEndsHoweverDeep) {
  auto document = JsonDocument::parse("{\"a\": [1, {\"b\": \"xy\"}],\n \"c\": null}  ");
  ASSERT_TRUE(document) << document.error().message;
  const Json& root = document->value();
  EXPECT_EQ(document->at(root["a"][0]), " at line 1 column 8");
  EXPECT_EQ(document->at(root["a"][1]["b"]), " at line 1 column 20");
  EXPECT_EQ(document->at(root["a"][1]), " at line 1 column 21");
  EXPECT_EQ(document->at(root["a"]), " at line 1 column 22");
  EXPECT_EQ(document->at(root["c"]), " at line 2 column 10");
  EXPECT_EQ(document->at(root), " at line 2 column 11");
  // A document moved elsewhere still knows its values.
  JsonDocument moved = std::move(*document);
  // The value is fetched again through moved, since root was obtained from the document that has
  // been moved from.
  EXPECT_EQ(moved.at(moved.value()["c"]), " at line 2 column 10");
  EXPECT_EQ(JsonDocument::parse("{\"a\":1,\"a\":2}").error().message, "duplicate field `a` at line 1 column 10");
}

}  // namespace
}  // namespace core
