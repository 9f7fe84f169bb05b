/*
 * Checks the text encodings: Base64 and hex in both directions, percent decoding, and the shape of
 * generated UUIDs. The decoders return either a value or an error, and for Base64 the exact error
 * texts are fixed, including the symbol's number and its offset. Valid input is compared as raw
 * bytes.
 */
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include "core/uuid.hpp"

namespace core {
namespace {

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Base64, RoundTripsTheRfcVectors) {
  // RFC 4648 section 10.
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
    EXPECT_EQ(base64_decode(encoded).value(), bytes_of(plain));
  }
}

// Symbols are given as character codes and offsets count from 0. A line break (10) is not skipped,
// and '-' (45) from the URL alphabet is refused. In "Zh==" two symbols carry 12 bits for one byte,
// so the last four must be zero: 'g' is 32 (100000) and passes, 'h' is 33 (100001) and does not.
TEST(Base64, NamesTheFirstBadSymbolAndItsOffset) {
  EXPECT_EQ(base64_decode("Zm9v\nYmFy").error().message, "Invalid symbol 10, offset 4.");
  EXPECT_EQ(base64_decode("Zm9v-").error().message, "Invalid symbol 45, offset 4.");
  EXPECT_EQ(base64_decode("Zg=a").error().message, "Invalid symbol 97, offset 3.");
  EXPECT_EQ(base64_decode("Zg").error().message, "Invalid padding");
  EXPECT_EQ(base64_decode("Zg=").error().message, "Invalid padding");
  EXPECT_EQ(base64_decode("Zm9vY").error().message, "Invalid input length: 5");
  EXPECT_EQ(base64_decode("Zh==").error().message, "Invalid last symbol 104, offset 1.");
}

TEST(Hex, EncodesLowerCaseAndDecodesBothCases) {
  EXPECT_EQ(hex_encode(std::string_view("\x01\xAB\xff", 3)), "01abff");
  EXPECT_EQ(hex_decode("01ABff").value(), (Bytes{0x01, 0xAB, 0xFF}));
  // An odd number of digits leaves half a byte, so it is refused.
  EXPECT_FALSE(hex_decode("abc").has_value());
  EXPECT_FALSE(hex_decode("zz").has_value());
}

TEST(Uuid, IsVersionFourInCanonicalForm) {
  std::string id = uuid_v4();
  // An ASSERT, because the checks below index up to position 19.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[8], '-');
  EXPECT_EQ(id[14], '4');
  // The two top bits of this digit are fixed to 10, which leaves only 8, 9, a and b.
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_NE(uuid_v4(), id);
  // The simple form is the same 36 characters without the four hyphens.
  EXPECT_EQ(uuid_v4_simple().size(), 32u);
}

}  // namespace
}  // namespace core

namespace {

// The strict form stops at the first broken escape: in "100%" the sign sits at offset 3 with no
// digits after it. With true as second argument broken escapes are copied as they stand and
// decoding goes on, so "%zz%41" gives "%zzA".
TEST(PercentDecode, StrictOrKeepingBrokenEscapes) {
  EXPECT_EQ(core::percent_decode("%2Fa%20b%e4%BD%a0").value(), "/a b\xe4\xbd\xa0");
  EXPECT_EQ(core::percent_decode("100%").error().message, "Broken percent escape at offset 3.");
  EXPECT_FALSE(core::percent_decode("%4"));
  EXPECT_FALSE(core::percent_decode("%zz"));
  EXPECT_EQ(core::percent_decode("100%", true).value(), "100%");
  EXPECT_EQ(core::percent_decode("%zz%41", true).value(), "%zzA");
}

}  // namespace
