// The JSON reader against mutated documents: it never crashes or hangs, and whatever it accepts
// is written and read back unchanged.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "support/mutation_fuzz.hpp"

namespace core {
namespace {

// Starting points for the mutations, chosen to reach different parts of the reader: nesting,
// escapes with a surrogate pair, line breaks between members, and numbers at the limits of
// unsigned and signed 64-bit integers.
const std::vector<std::string> kSeeds = {
    R"({"action":"convert","paths":["/a/b.png","c d.jpg"],"target":"png","outputDir":null,"report":"r.json"})",
    R"(["rotate",["x"],null,null,"/tmp/r.json"])",
    "{\n  \"autoReveal\": true,\n  \"wedgeOrders\": {\"image/formats\": [\"png\", \"jpg\"]},\n  \"n\": -12.5e3\n}",
    R"([1, -0, 18446744073709551615, -9223372036854775808, 1e308, 0.000001, true, false, null, "\u00e9\ud83d\ude00\n"])",
    R"({"a":{"b":{"c":[[[[{}]]]]}},"s":"tab\tquote\"slash\\/"})",
    "[]",
    "\"\"",
};

TEST(JsonFuzz, MutatedDocumentsAreAnsweredAndRoundTrip) {
  test::fuzz_with_mutations(kSeeds, 100000, [](std::string_view text) {
    auto strict = parse_json(text);
    auto located = parse_json_located(text);
    std::vector<std::string> repeated;
    auto lenient = parse_json_later_keys_win(text, repeated);
    // The two readers must agree on whether a text is valid. A failed ASSERT only leaves the
    // lambda, that is, the check of this one text.
    ASSERT_EQ(strict.has_value(), located.has_value());
    if (strict) {
      // What the strict reader accepts, the lenient one must read to the same value without
      // reporting a repeated key.
      ASSERT_TRUE(lenient.has_value());
      EXPECT_EQ(*lenient, *strict);
      EXPECT_TRUE(repeated.empty());
      auto again = parse_json(to_compact(*strict));
      ASSERT_TRUE(again.has_value()) << again.error().message;
      EXPECT_EQ(*again, *strict);
    } else {
      // A refused text is fine for a mutated document, but the refusal must come with a message.
      EXPECT_FALSE(strict.error().message.empty());
    }
  });
}

}  // namespace
}  // namespace core
