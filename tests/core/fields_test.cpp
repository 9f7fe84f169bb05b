/*
 * Checks that a struct with a fields() table can be written as JSON and read back without code of
 * its own for either way. The table pairs each JSON name with a member pointer, and its order is
 * the order of the output. Nested records, vectors and optional members are handled through the
 * member's type.
 */
#include "core/fields.hpp"

#include <gtest/gtest.h>

namespace core {
namespace {

struct Inner {
  std::string name;
  // The table is all that the JSON functions need to handle Inner as an element or as an optional
  // member.
  static constexpr auto fields() { return std::tuple{field("name", &Inner::name)}; }
};

struct Sample {
  std::string path;
  std::uint32_t width = 0;
  std::optional<std::int64_t> at;
  std::vector<Inner> items;
  std::optional<Inner> extra;
  // Appears in the error text when the JSON is not an object: "expected struct Sample".
  static constexpr std::string_view record_name = "struct Sample";
  static constexpr auto fields() {
    return std::tuple{field("path", &Sample::path), field("width", &Sample::width), field("at", &Sample::at),
                      field("items", &Sample::items), field("extra", &Sample::extra)};
  }
};

TEST(Fields, WriteEveryMemberInTableOrderAndReadItBack) {
  Sample sample{"/a b.png", 7, std::nullopt, {{"x"}, {"y"}}, std::nullopt};
  std::string text = to_compact(to_json(sample));
  EXPECT_EQ(text, R"({"path":"/a b.png","width":7,"at":null,"items":[{"name":"x"},{"name":"y"}],"extra":null})");
  auto back = decode_record<Sample>(*parse_json(text));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->path, "/a b.png");
  EXPECT_EQ(back->items.size(), 2u);
  EXPECT_EQ(back->items[1].name, "y");
  EXPECT_FALSE(back->at);
}

// Each text has one fault, so the expected message is clear. The texts must be well-formed JSON,
// because the parse result is dereferenced without a check; only decoding may fail here. The type
// in the message follows the member: -1 does not fit the unsigned width, and 1.5 is no integer for
// at.
TEST(Fields, DecodeFailsOnTheFirstBadMemberWithItsText) {
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  for (Case c :
       {Case{R"([1])", "invalid type: sequence, expected struct Sample"},
        Case{R"({"width":1,"items":[]})", "missing field `path`"},
        Case{R"({"path":"p","width":-1,"items":[]})", "invalid value: integer `-1`, expected u32"},
        Case{R"({"path":"p","width":1,"items":{}})", "invalid type: map, expected a sequence"},
        Case{R"({"path":"p","width":1,"at":1.5,"items":[]})", "invalid type: floating point `1.5`, expected i64"}}) {
    auto decoded = decode_record<Sample>(*parse_json(c.json));
    ASSERT_FALSE(decoded) << c.json;
    EXPECT_EQ(decoded.error().message, c.error) << c.json;
  }
  // Absent and null optional members are both none.
  auto bare = decode_record<Sample>(*parse_json(R"({"path":"p","width":1,"at":null,"items":[]})"));
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_FALSE(bare->extra);
}

}  // namespace
}  // namespace core
