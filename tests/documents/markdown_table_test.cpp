/*
 * Checks how text is made fit for a cell and how rows become a Markdown pipe table.
 */
#include "documents/markdown_table.hpp"

#include <gtest/gtest.h>

namespace documents {
namespace {

TEST(EscapeMarkdownCell, EscapesBarsAndLineBreaksAndTrimsNothingElse) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"a|b", "a\\|b"},
      {"one\ntwo", "one two"},
      {"one\r\ntwo", "one  two"},
      {"  padded \t", "padded"},
      {"\xC2\xA0no-break\xE3\x80\x80", "no-break"},  // U+00A0 and U+3000 are white space
      {"*stars* _under_ \\back # hash", "*stars* _under_ \\back # hash"},
      {"\n", ""},
  };
  // CR and LF each become a space, so the pair gives two. Other Markdown marks pass through
  // unescaped.
  for (const Case& c : cases) EXPECT_EQ(escape_markdown_cell(c.input), c.expected) << c.input;
}

TEST(MarkdownPipeTable, PadsShortRowsToTheWidestAndEndsWithABlankLine) {
  // The third row has three cells, so the header and the x|y row are filled up with empty ones.
  EXPECT_EQ(markdown_pipe_table({{"A", "B"}, {"x|y"}, {"1", "2", "3"}}),
            "| A | B |  |\n| --- | --- | --- |\n| x\\|y |  |  |\n| 1 | 2 | 3 |\n\n");
  EXPECT_EQ(markdown_pipe_table({}), "");
}

}  // namespace
}  // namespace documents
