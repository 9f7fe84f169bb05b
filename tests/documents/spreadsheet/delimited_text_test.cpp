/*
 * Turns small delimited texts into Markdown and compares the whole result, so padding, escaping
 * and the separator line are checked together. The first row that is not blank becomes the table
 * header. Input without any row has to end in an error, which a case expresses with an empty
 * expected text.
 */
#include "documents/spreadsheet/delimited_text.hpp"

#include <gtest/gtest.h>

#include "documents/spreadsheet/spreadsheet_markdown.hpp"

namespace documents::spreadsheet {
namespace {

struct CsvCase {
  std::string name;
  std::string input;
  char delimiter;
  std::string markdown;  // empty: "The spreadsheet has no rows."
};

class DelimitedText : public testing::TestWithParam<CsvCase> {};

TEST_P(DelimitedText, BecomesOnePipeTable) {
  auto markdown = delimited_markdown(GetParam().input, GetParam().delimiter);
  if (GetParam().markdown.empty()) {
    // The branch must assert failure before reading error(), and it pins the exact message, so an
    // empty table returned as success would not pass.
    ASSERT_FALSE(markdown);
    EXPECT_EQ(markdown.error().message, "The spreadsheet has no rows.");
  } else {
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, GetParam().markdown);
  }
}

// Short rows are filled up to the widest one, here three columns. A line that is empty or holds
// just a pair of quotes is skipped, while a lone delimiter makes a row of empty cells. Quotes may
// open in the middle of a field: ab"c,d"e gives "abc,de". An unclosed quote takes the rest of the
// input, line break included, as one cell. The byte order marks stand apart from the "a" because
// it would extend the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelimitedText,
    testing::Values(
        CsvCase{"TwoRows", "a,b\n1,2", ',', "| a | b |\n| --- | --- |\n| 1 | 2 |\n"},
        CsvCase{"RaggedRowsArePadded", "x\n1,2,3\n", ',', "| x |  |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n"},
        CsvCase{"CrLf", "a,b\r\n1,2\r\n", ',', "| a | b |\n| --- | --- |\n| 1 | 2 |\n"},
        CsvCase{"BlankLinesSkipped", "\na\n\r\n\nb\n", ',', "| a |\n| --- |\n| b |\n"},
        CsvCase{"DelimitersOnlyLineStays", "a,b\n,\n1,2\n", ',', "| a | b |\n| --- | --- |\n|  |  |\n| 1 | 2 |\n"},
        CsvCase{"QuotedCommasAndDoubledQuotes", "\"x, y\",\"say \"\"hi\"\"\"\n", ',',
                "| x, y | say \"hi\" |\n| --- | --- |\n"},
        CsvCase{"QuotedLineBreakIsOneCell", "\"one\ntwo\",z\n", ',', "| one two | z |\n| --- | --- |\n"},
        CsvCase{"QuoteInsideAFieldOpensQuotes", "ab\"c,d\"e,f\n", ',', "| abc,de | f |\n| --- | --- |\n"},
        CsvCase{"UnclosedQuoteKeepsTheRest", "a,\"b\nc,d", ',', "| a | b c,d |\n| --- | --- |\n"},
        CsvCase{"QuotedEmptyLineIsBlank", "a\n\"\"\nb\n", ',', "| a |\n| --- |\n| b |\n"},
        CsvCase{"ByteOrderMarksSkipped",
                "\xEF\xBB\xBF\xEF\xBB\xBF"
                "a\n",
                ',', "| a |\n| --- |\n"},
        CsvCase{"PipeEscaped", "a|b\n", ',', "| a\\|b |\n| --- |\n"},
        CsvCase{"SpacesTrimmed", " a ,\t b\n", ',', "| a | b |\n| --- | --- |\n"},
        CsvCase{"Tabs", "a\tb,c\n1\t2\n", '\t', "| a | b,c |\n| --- | --- |\n| 1 | 2 |\n"},
        CsvCase{"OnlyMarksAndLineBreaks", "\xEF\xBB\xBF\r\n\n\r\n", ',', ""}, CsvCase{"EmptyFile", "", ',', ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace documents::spreadsheet
