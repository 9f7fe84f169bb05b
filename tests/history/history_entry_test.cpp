/*
 * Fixes the JSON form of the history list in both directions. Writing is compared character by
 * character, in the pretty and the compact form; reading accepts looser input, but a single bad
 * entry makes the whole text fail.
 */
#include "history/history_entry.hpp"

#include <gtest/gtest.h>

namespace history {
namespace {

TEST(HistoryText, WritesThePrettyFormWithoutFinalLineBreak) {
  EXPECT_EQ(history_text({}), "[]");
  // Fields with default values are written too, so an empty kind and a time of 0 appear in the
  // text. Backslashes and quotes in a path are escaped.
  EXPECT_EQ(history_text({HistoryEntry{"C:\\a \"b\".png", "image", -5, true}, HistoryEntry{"/x", "", 0, false}}),
            "[\n  {\n    \"path\": \"C:\\\\a \\\"b\\\".png\",\n    \"kind\": \"image\",\n    \"at\": -5,\n"
            "    \"pinned\": true\n  },\n  {\n    \"path\": \"/x\",\n    \"kind\": \"\",\n    \"at\": 0,\n"
            "    \"pinned\": false\n  }\n]");
  EXPECT_EQ(core::to_compact(core::to_json(std::vector<HistoryEntry>{{"/p", "file", 7, false}})),
            R"([{"path":"/p","kind":"file","at":7,"pinned":false}])");
}

TEST(ParseHistory, ReadsObjectsAndArraysWithDefaults) {
  // An entry may be an object, with its keys in any order and unknown ones ignored, or an array
  // read by position. What is absent gets a default, so ["/b"] means an empty kind, time 0 and not
  // pinned.
  auto entries = parse_history(R"([{"path": "/a", "other": [1]}, ["/b"], ["/c", "video", 9, true],
                                   {"pinned": true, "at": -1, "kind": "text", "path": "/d"}] )");
  ASSERT_TRUE(entries.has_value()) << entries.error().message;
  EXPECT_EQ(*entries,
            (std::vector<HistoryEntry>{
                {"/a", "", 0, false}, {"/b", "", 0, false}, {"/c", "video", 9, true}, {"/d", "text", -1, true}}));
  EXPECT_EQ(parse_history(" []\n\t").value(), std::vector<HistoryEntry>{});
}

class BadHistoryText : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(BadHistoryText, FailsAsAWhole) {
  auto [text, error] = GetParam();
  auto parsed = parse_history(text);
  ASSERT_FALSE(parsed.has_value()) << text;
  // An empty expected message means that the row checks the failure but not its wording.
  if (*error) {
    EXPECT_EQ(parsed.error().message, error);
  }
}

// The path is the one field without a default, and null does not count as absent.
// 9223372036854775808 is one more than the largest signed 64-bit number. Repeated keys and text
// after the closing bracket are refused as well.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadHistoryText,
    testing::Values(std::pair{R"({"path": "/a"})", "invalid type: map, expected a sequence"},
                    std::pair{R"([{"path": "/a", "at": 1.5}])", "invalid type: floating point `1.5`, expected i64"},
                    std::pair{R"([{"path": "/a", "pinned": "yes"}])",
                              "invalid type: string \"yes\", expected a boolean"},
                    std::pair{R"([{"kind": "image"}])", "missing field `path`"},
                    std::pair{R"([{"path": null}])", "invalid type: null, expected a string"},
                    std::pair{R"([{"path": "/a", "kind": null}])", "invalid type: null, expected a string"},
                    std::pair{R"([{"path": "/a", "path": "/b"}])", ""},
                    std::pair{R"([[]])", "invalid length 0, expected struct HistoryEntry with 4 elements"},
                    std::pair{R"([["/a", "", 0, false, 1]])", "invalid length 5, expected fewer elements in array"},
                    std::pair{R"([{"path": "/a", "at": 9223372036854775808}])", ""},
                    std::pair{R"([7])", "invalid type: integer `7`, expected struct HistoryEntry"},
                    std::pair{"[] x", ""}, std::pair{"", ""}));

}  // namespace
}  // namespace history
