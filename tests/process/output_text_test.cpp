/*
 * Runs lossy_utf8 over a table of byte strings, one test for each row, and compares the result
 * with the expected text. The rows cover valid text that must pass unchanged, and malformed
 * sequences whose bytes turn into U+FFFD, written here as EF BF BD.
 */
#include "process/output_text.hpp"

#include <gtest/gtest.h>

namespace process {
namespace {

struct LossyCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  // A std::string with an explicit length can hold a NUL; a plain literal would end at it.
  std::string bytes;
  std::string text;
};

class LossyUtf8 : public testing::TestWithParam<LossyCase> {};

// A valid start that breaks off counts as one part: E2 82 gives one mark. C0 can begin no
// sequence, so C0 AF gives two.
TEST_P(LossyUtf8, ReplacesEachInvalidPartOnce) { EXPECT_EQ(lossy_utf8(GetParam().bytes), GetParam().text); }

// The expected texts are what Python's bytes.decode("utf-8", "replace") gives.
INSTANTIATE_TEST_SUITE_P(Cases, LossyUtf8,
                         testing::Values(LossyCase{"Ascii", "pandoc 3.1", "pandoc 3.1"},
                                         LossyCase{"MultiByte", "\xe4\xb8\xad \xf0\x9f\x98\x80",
                                                   "\xe4\xb8\xad \xf0\x9f\x98\x80"},
                                         LossyCase{"StrayByte",
                                                   "a\xff"
                                                   "b",
                                                   "a\xEF\xBF\xBD"
                                                   "b"},
                                         LossyCase{"CutShortAtTheEnd", "a\xe2\x82", "a\xEF\xBF\xBD"},
                                         LossyCase{"Overlong", "\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                                         LossyCase{"Surrogate", "\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                                         LossyCase{"TruncatedFourByteThenAscii", "\xf0\x9f\x98!", "\xEF\xBF\xBD!"},
                                         LossyCase{"PastTheLastCodePoint", "\xf4\x90\x80\x80",
                                                   "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                                         LossyCase{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace process
