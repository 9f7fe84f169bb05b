/*
 * Checks trimming by Unicode white space and strict UTF-8 validation with byte sequences at the
 * edges of the encoding.
 */
#include "core/utf8_text.hpp"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Row {
    std::string_view text;
    std::string_view trimmed;
  };
  // U+200B is not white space, so it stays. The cut-off E3 80 must come back whole, although E3 80
  // 80 would be a space.
  for (Row row : {Row{"  a b \t\r\n", "a b"}, Row{"\u3000\u00a0x\u2028\u0085", "x"}, Row{"\u200bx", "\u200bx"},
                  Row{"\v\fx\u202f\u205f\u1680", "x"}, Row{" \xff ", "\xff"}, Row{"\xe3\x80", "\xe3\x80"},
                  Row{"图 ", "图"}, Row{"   ", ""}, Row{"", ""}}) {
    EXPECT_EQ(trim_white_space(row.text), row.trimmed) << row.text;
  }
  EXPECT_TRUE(is_blank("\u2003\n"));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(IsValidUtf8, RefusesMalformedSequences) {
  for (std::string_view good : {"", "plain", "é图😀", "\x7f"}) EXPECT_TRUE(is_valid_utf8(good)) << good;
  // Overlong forms, the surrogate U+D800, a value above U+10FFFF, a truncated character, a stray
  // continuation byte and a five-byte lead.
  for (std::string_view bad : {"\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe4\xb8",
                               "a\x80", "\xf8\x88\x80\x80\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace core
