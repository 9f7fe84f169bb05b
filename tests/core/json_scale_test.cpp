// Large documents: the reader's work grows with the text, not with its square. Run with a ctest
// time-out far above what a linear reader needs and far below what a quadratic one took.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "core/json.hpp"

namespace core {
namespace {

// Large enough that work growing with the square of the text would dominate the run, while a
// linear pass stays short.
constexpr std::size_t kElements = 400'000;
constexpr std::size_t kKeys = 160'000;

std::string big_array(const char* separator) {
  std::string text = "[";
  for (std::size_t i = 0; i < kElements; ++i) {
    if (i > 0) text += separator;
    text += std::to_string(i);
  }
  return text + "]";
}

// Each numbered member brings its own comma, so the member named by last_key can close the object
// without a trailing one: two keys and "last" give {"k0":0,"k1":1,"last":true}. The doubled brace
// in the format string is fmt's escape for a single one.
std::string big_object(std::size_t keys, std::string_view last_key) {
  std::string text = "{";
  for (std::size_t i = 0; i < keys; ++i) text += fmt::format("\"k{}\":{},", i, i);
  return text + fmt::format("\"{}\":true}}", last_key);
}

TEST(JsonScale, ALargeArrayAndTheEndsOfItsElements) {
  struct Case {
    const char* separator;
    std::size_t lines_per_element;
  };
  // With "," the whole document is one line; with ",\n" element i stands alone on line i + 1, so
  // columns and lines are both counted at full size.
  for (Case row : {Case{",", 0}, Case{",\n", 1}}) {
    std::string text = big_array(row.separator);
    auto parsed = parse_json_located(text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    ASSERT_EQ(parsed->value.size(), kElements);
    ASSERT_EQ(parsed->member_ends.size(), kElements);
    EXPECT_EQ(parsed->value.back().get<std::uint64_t>(), kElements - 1);
    const JsonLocation& last = parsed->member_ends.back();
    EXPECT_EQ(last.line, 1 + row.lines_per_element * (kElements - 1));
    EXPECT_EQ(parsed->end.line, last.line);
    EXPECT_EQ(parsed->end.column, last.column + 1);  // the closing bracket
    if (row.lines_per_element == 1) {
      EXPECT_EQ(parsed->member_ends[12].line, 13u);
      EXPECT_EQ(parsed->member_ends[12].column, 2u);  // "12"
    } else {
      // The closing bracket is the last character, at column text.size(), so the last digit stands
      // one before it.
      EXPECT_EQ(last.column, text.size() - 1);
    }
  }
}

TEST(JsonScale, ALargeObjectKeepsItsOrderAndFindsADuplicateAtTheEnd) {
  auto parsed = parse_json(big_object(kKeys, "last"));
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
  ASSERT_EQ(parsed->size(), kKeys + 1);
  EXPECT_EQ(parsed->begin().key(), "k0");
  EXPECT_EQ((*parsed)["k123456"].get<std::uint64_t>(), 123456u);
  EXPECT_TRUE(parsed->at("last").get<bool>());

  std::string doubled = big_object(kKeys, "k0");
  auto refused = parse_json(doubled);
  ASSERT_FALSE(refused.has_value());
  // The reported column is the closing quote of the repeated key: only the six characters `:true}`
  // follow it.
  EXPECT_EQ(refused.error().message,
            fmt::format("duplicate field `k0` at line 1 column {}", doubled.size() - std::string(":true}").size()));
}

}  // namespace
}  // namespace core
