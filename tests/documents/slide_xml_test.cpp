/*
 * Feeds hand-built slide XML to slide_xml_to_markdown and compares the blocks it returns, in
 * order, with expected paragraphs and tables. The small builders nest: text goes into a run, runs
 * into a paragraph, paragraphs into a slide, and walk converts the result and unwraps the blocks.
 * Tests that expect a failure call the converter directly, because walk reports an error as a test
 * failure. SlideLimits is passed just where the bounds themselves are tested.
 */
#include "documents/slide_xml.hpp"

#include <gtest/gtest.h>

#include <string>

namespace documents {
namespace {

std::string slide(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
         R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)" +
         body + "</p:spTree></p:cSld></p:sld>";
}

// The builders paste their argument in as raw XML without escaping it, so entity references, CDATA
// sections and nested tags in a case reach the parser as written. A literal ampersand must
// therefore be spelled &amp; unless the case is meant to be malformed.
std::string para(const std::string& runs) { return "<p:sp><p:txBody><a:p>" + runs + "</a:p></p:txBody></p:sp>"; }
std::string run(const std::string& text) { return "<a:r><a:t>" + text + "</a:t></a:r>"; }

std::vector<SlideBlock> walk(const std::string& xml) {
  auto blocks = slide_xml_to_markdown(xml);
  // The streamed error() is evaluated only when the expectation fails, so a successful result is
  // never asked for its error. The value_or below then hands back an empty list, and the caller's
  // comparison still runs.
  EXPECT_TRUE(blocks.has_value()) << blocks.error().message;
  return blocks.value_or(std::vector<SlideBlock>{});
}

struct TextCase {
  const char* name;
  std::string xml;
  std::vector<std::string> paragraphs;
};

class SlideText : public testing::TestWithParam<TextCase> {};

TEST_P(SlideText, CollectsParagraphs) {
  std::vector<SlideBlock> expected;
  // Expected blocks are built as paragraphs alone, so a case in this suite cannot describe a
  // table.
  for (const std::string& text : GetParam().paragraphs) expected.push_back(SlideParagraph{text});
  EXPECT_EQ(walk(slide(GetParam().xml)), expected);
}

// Runs are joined with a space even inside a word: "Hel" and "lo" give "Hel lo". A pipe in a
// paragraph comes back with a backslash before it, also when it came from CDATA. References to
// character 0, to the surrogate D800 or with bad digits vanish without failing the slide. The
// smiley's expected bytes stand in a literal of their own because the "A" after them would
// otherwise be read as another digit of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlideText,
    testing::Values(
        TextCase{"RunsJoinWithOneSpaceEvenWhenTheyTouch", para(run("Hel") + run("lo")), {"Hel lo"}},
        TextCase{"EachParagraphIsABlock", para(run("one")) + para(run(" two ")), {"one", "two"}},
        TextCase{"BlankParagraphsGiveNothing", para(run("  ")) + para(""), {}},
        TextCase{"LineBreakJoinsWithASpace", para(run("a") + "<a:br/>" + run("b")), {"a b"}},
        TextCase{"PredefinedEntitiesAndCharacterReferences",
                 para(run("R&amp;D | &#x263A;&#65;&lt;")),
                 {"R&D \\| \xE2\x98\xBA"
                  "A<"}},
        TextCase{"UnknownEntitiesAndBadReferencesDisappear", para(run("a&nbsp;b&#0;c&#xD800;d&#xZZ;e")), {"abcde"}},
        TextCase{"CdataIsTakenAsItStands", para("<a:r><a:t><![CDATA[<b> & |]]></a:t></a:r>"), {"<b> & \\|"}},
        TextCase{"FieldTextCounts", para("<a:fld id=\"1\"><a:t>7</a:t></a:fld>"), {"7"}},
        TextCase{"LineFeedInTextBecomesASpace", para(run("x&#10;y")), {"x y"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlideXml, DeclaredEntitiesAreDroppedRatherThanExpanded) {
  // The document type declares big as "BIG", yet the text must come out as "ab": the reference is
  // removed and the declared value is not inserted. The elements here carry no prefix, so the
  // walker has to accept plain p and t as well.
  std::string xml = R"(<?xml version="1.0"?><!DOCTYPE s [<!ENTITY big "BIG">]><s><p><t>a&big;b</t></p></s>)";
  EXPECT_EQ(walk(xml), (std::vector<SlideBlock>{SlideParagraph{"ab"}}));
}

// The first row's span of 3 gives "Head" and two empty cells, while its two hMerge cells add
// nothing, even with spaces around the 1. The second row holds only blanks and is dropped. In the
// third, two paragraphs join to "a b", and the spans "0" and "x" each count as one column.
TEST(SlideXml, TableWithSpansMergesAndBlankRows) {
  std::string table =
      "<a:tbl><a:tblGrid/>"
      R"(<a:tr><a:tc gridSpan="3"><a:txBody><a:p>)" +
      run("Head") +
      "</a:p></a:txBody></a:tc>"
      R"(<a:tc hMerge="1"><a:txBody><a:p>)" +
      run("hidden") +
      "</a:p></a:txBody></a:tc>"
      R"(<a:tc hMerge=" 1 "></a:tc></a:tr>)"
      "<a:tr><a:tc><a:txBody><a:p>" +
      run(" ") +
      "</a:p></a:txBody></a:tc><a:tc></a:tc></a:tr>"
      "<a:tr><a:tc><a:txBody><a:p>" +
      run("a") + "</a:p><a:p>" + run("b") +
      "</a:p></a:txBody></a:tc>"
      R"(<a:tc gridSpan="0"><a:txBody><a:p>)" +
      run("c|d") +
      "</a:p></a:txBody></a:tc>"
      R"(<a:tc gridSpan="x"></a:tc></a:tr>)"
      "</a:tbl>";
  std::vector<SlideBlock> blocks = walk(slide(para(run("before")) + "<p:graphicFrame>" + table + "</p:graphicFrame>"));
  // A table cell keeps its pipe as "c|d", unlike paragraph text, where the pipe comes back
  // escaped. Escaping of cells is thus left to whoever writes the table out.
  std::vector<SlideBlock> expected{SlideParagraph{"before"}, SlideTable{{{"Head", "", ""}, {"a b", "c|d", ""}}}};
  EXPECT_EQ(blocks, expected);
}

// A cell written as <a:tc/> is skipped, so the row has the single cell "x". An empty cell with
// separate start and end tags does count, as the last cell of the table test above shows.
TEST(SlideXml, ASelfClosingCellGivesNoCell) {
  std::string table =
      "<a:tbl><a:tr><a:tc/><a:tc><a:txBody><a:p>" + run("x") + "</a:p></a:txBody></a:tc></a:tr></a:tbl>";
  EXPECT_EQ(walk(slide(table)), (std::vector<SlideBlock>{SlideTable{{{"x"}}}}));
}

TEST(SlideXml, ATableOfBlankRowsGivesNoBlock) {
  std::string table = "<a:tbl><a:tr><a:tc><a:txBody><a:p>" + run("  ") + "</a:p></a:txBody></a:tc></a:tr></a:tbl>";
  EXPECT_TRUE(walk(slide(table)).empty());
}

TEST(SlideXml, MalformedXmlFails) {
  // Four ways to be malformed: a closing tag that does not match, a bare ampersand, the byte FF,
  // which cannot occur in UTF-8, and a root that is never closed.
  for (std::string xml :
       {slide("<a:p><a:t>x</a:p>"), slide(para(run("R&D"))), std::string("<s><t>\xFF</t></s>"), std::string("<s>")}) {
    auto blocks = slide_xml_to_markdown(xml);
    // This has to stop the test when parsing succeeds, since the next line reads error(), which a
    // successful result does not hold.
    ASSERT_FALSE(blocks.has_value()) << xml;
    EXPECT_TRUE(blocks.error().message.starts_with("Could not parse slide XML: ")) << blocks.error().message;
  }
}

TEST(SlideXml, AByteOrderMarkIsSkipped) {
  EXPECT_EQ(walk("\xEF\xBB\xBF<s><p><t>x</t></p></s>"), (std::vector<SlideBlock>{SlideParagraph{"x"}}));
}

TEST(SlideXml, LimitsStopACraftedSlide) {
  // The limits are small so that tiny inputs can pass them by one: a span of 11 against 10, seven
  // rows of 3 columns making 21 cells against 20, and nine nested elements against 8.
  SlideLimits limits{.max_grid_span = 10, .max_cells = 20, .max_depth = 8};
  std::string wide = R"(<a:tbl><a:tr><a:tc gridSpan="11"><a:t>x</a:t></a:tc></a:tr></a:tbl>)";
  std::string many = "<a:tbl>";
  for (int i = 0; i < 7; ++i) many += R"(<a:tr><a:tc gridSpan="3"><a:t>x</a:t></a:tc></a:tr>)";
  many += "</a:tbl>";
  std::string deep;
  for (int i = 0; i < 9; ++i) deep += "<d>";
  for (int i = 0; i < 9; ++i) deep += "</d>";
  for (const std::string& xml : {"<s>" + wide + "</s>", "<s>" + many + "</s>", deep}) {
    auto blocks = slide_xml_to_markdown(xml, limits);
    ASSERT_FALSE(blocks.has_value()) << xml;
    EXPECT_EQ(blocks.error().message, kPresentationTooLarge);
  }
  // A span of exactly 10 is accepted, so the bound is inclusive. Its 10 cells and five levels of
  // nesting stay below the other two limits.
  EXPECT_TRUE(
      slide_xml_to_markdown(
          "<s>" + std::string(R"(<a:tbl><a:tr><a:tc gridSpan="10"><a:t>x</a:t></a:tc></a:tr></a:tbl>)") + "</s>",
          limits)
          .has_value());
}

}  // namespace
}  // namespace documents
