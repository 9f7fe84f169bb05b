/*
 * Checks the conversion of PPTX decks to Markdown with small zips built on the spot, which hold
 * little more than slide parts. The helpers wrap text and table cells in minimal slide XML, deck
 * packs them into a file, and the result is compared with exact Markdown or with the expected
 * error. Several failure tests also check that no Markdown file was written.
 */
#include "documents/presentation.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/test_home.hpp"
#include "zip_fixture.hpp"

namespace documents {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)";
// Closes the elements that kHead leaves open, in reverse order, so a body lands inside the shape
// tree.
constexpr const char* kTail = "</p:spTree></p:cSld></p:sld>";

std::string slide(const std::string& body) { return kHead + body + kTail; }
// The text goes into the XML as it is, so the caller must write an ampersand as an entity.
std::string text_slide(const std::string& text) {
  return slide("<p:sp><p:txBody><a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>");
}
// The attributes follow the tag name directly, so a non-empty value must begin with a space.
std::string cell(const std::string& text, const std::string& attributes = "") {
  return "<a:tc" + attributes + "><a:txBody><a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></a:txBody></a:tc>";
}

class Presentation : public testing::Test {
 protected:
  fs::path deck(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::path path = dir.path() / name;
    test::write_zip(path, entries);
    return path;
  }
  // A failed conversion is recorded and gives an empty string, so the test goes on and the
  // caller's comparison fails too.
  std::string convert(const fs::path& source) {
    auto written = presentation_to_markdown(source, std::nullopt);
    EXPECT_TRUE(written.has_value()) << written.error().message;
    return written ? test::slurp(*written) : "";
  }
  test::TempDir dir;
};

TEST_F(Presentation, ThreeSlideDeckGivesTheExactMarkdown) {
  // The first cell spans two columns and the hMerge cell is the one it covers, so the row has two
  // columns, not three. The second row holds only blank cells and must vanish from the Markdown.
  std::string table =
      "<p:graphicFrame><a:graphic><a:graphicData><a:tbl>"
      "<a:tr>" +
      cell("Quarter plan", R"( gridSpan="2")") + cell("", R"( hMerge="1")") +
      "</a:tr>"
      "<a:tr>" +
      cell(" ") + cell("") +
      "</a:tr>"
      "<a:tr>" +
      cell("Q1") + cell("Done") +
      "</a:tr>"
      "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  // The relationships and notes parts must not be taken for slides. In slide 1 the entity is
  // decoded and the bar then escaped.
  fs::path source = deck("plan.pptx", {{"[Content_Types].xml", "<Types/>"},
                                       {"ppt/slides/slide1.xml", text_slide("R&amp;D | review")},
                                       {"ppt/slides/_rels/slide1.xml.rels", "<Relationships/>"},
                                       {"ppt/slides/slide2.xml", slide("<p:sp><p:txBody><a:p><a:r><a:t>Plan</a:t></a:r>"
                                                                       "</a:p></p:txBody></p:sp>" +
                                                                       table)},
                                       {"ppt/slides/slide3.xml", slide("")},
                                       {"ppt/notesSlides/notesSlide1.xml", text_slide("notes")}});
  auto written = presentation_to_markdown(source, std::nullopt);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, dir.path() / "plan (markdown).md");
  EXPECT_EQ(test::slurp(*written),
            "## Slide 1\n\nR&D \\| review\n\n"
            "## Slide 2\n\nPlan\n\n| Quarter plan |  |\n| --- | --- |\n| Q1 | Done |\n\n"
            "## Slide 3\n\n_No text on this slide._\n\n");
  auto again = presentation_to_markdown(source, std::nullopt);
  ASSERT_TRUE(again.has_value());
  // A second run must not overwrite the first result, so it takes the next free number.
  EXPECT_EQ(*again, dir.path() / "plan (markdown) 2.md");
}

TEST_F(Presentation, SlidesFollowTheNumbersInTheirNames) {
  // Numeric order puts 10 last, where text order would put it before 2. slideX has no number and
  // takes its zero-based place in the list, which is 3. slide2.xml.xml also counts as 2 and comes
  // after slide2.xml.
  fs::path source = deck("order.pptx", {{"ppt/slides/slide10.xml", text_slide("ten")},
                                        {"ppt/slides/slide2.xml", text_slide("two")},
                                        {"ppt/slides/slide01.xml", text_slide("one")},
                                        {"ppt/slides/slideX.xml", text_slide("index three")},
                                        {"ppt/slides/slide2.xml.xml", text_slide("two again")}});
  EXPECT_EQ(convert(source),
            "## Slide 1\n\none\n\n## Slide 2\n\ntwo\n\n## Slide 2\n\ntwo again\n\n"
            "## Slide 3\n\nindex three\n\n## Slide 10\n\nten\n\n");
}

TEST(SlideNumber, ComesFromTheNameOrNothing) {
  EXPECT_EQ(slide_number_from_name("ppt/slides/slide7.xml"), 7u);
  EXPECT_EQ(slide_number_from_name("ppt/slides/slide+7.xml"), 7u);
  EXPECT_EQ(slide_number_from_name("ppt/slides/slide4294967295.xml"), 4294967295u);
  // One more than the largest 32-bit number gives nothing; it must not wrap around to 0.
  EXPECT_EQ(slide_number_from_name("ppt/slides/slide4294967296.xml"), std::nullopt);
  EXPECT_EQ(slide_number_from_name("ppt/slides/slide-1.xml"), std::nullopt);
  EXPECT_EQ(slide_number_from_name("ppt/slides/slide.xml"), std::nullopt);
  // The whole rest of the name must be a number, so a trailing letter spoils it.
  EXPECT_EQ(slide_number_from_name("ppt/slides/slide1a.xml"), std::nullopt);
}

// The first file is a proper PPTX under the name .PPT and the second does not exist. The same
// message for both shows that the extension decides, in any case, before the file is opened.
TEST_F(Presentation, OldFormatsAreRefusedUnopened) {
  fs::path pptx_inside = deck("deck.PPT", {{"ppt/slides/slide1.xml", text_slide("x")}});
  for (const fs::path& source : {pptx_inside, dir.path() / "missing.key"}) {
    auto written = presentation_to_markdown(source, std::nullopt);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, "Save the presentation as PPTX before converting it.");
  }
}

TEST_F(Presentation, FailuresWriteNothing) {
  test::write_text(dir.path() / "plain.pptx", "not a zip");
  fs::path odp = deck("deck.pptx", {{"content.xml", "<office/>"}});
  // The first slide is fine and the second has an unclosed paragraph, so a partial result would
  // show up as a Markdown file in the final loop.
  fs::path broken =
      deck("broken.pptx", {{"ppt/slides/slide1.xml", text_slide("fine")}, {"ppt/slides/slide2.xml", slide("<a:p>")}});
  struct Case {
    fs::path source;
    std::string starts;
  } cases[] = {
      {dir.path() / "absent.pptx", "No such file or directory"},
      {dir.path() / "plain.pptx", "Could not read presentation: "},
      {odp, "No slides were found in this presentation."},
      {broken, "Could not parse slide XML: "},
  };
  for (const Case& c : cases) {
    auto written = presentation_to_markdown(c.source, std::nullopt);
    ASSERT_FALSE(written.has_value()) << c.source;
    EXPECT_TRUE(written.error().message.starts_with(c.starts)) << written.error().message;
  }
  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_NE(entry.path().extension(), ".md");
}

TEST_F(Presentation, ADamagedSlideEntryFailsWithTheReadersText) {
  fs::path source = dir.path() / "damaged.pptx";
  std::string xml = text_slide("checksum guard");
  int code = 0;
  zip_t* archive = zip_open(source.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  // The last argument of zip_source_buffer is 0, so libzip does not take over the buffer: xml must
  // stay alive and unchanged until zip_close has read it.
  zip_int64_t index =
      zip_file_add(archive, "ppt/slides/slide1.xml", zip_source_buffer(archive, xml.data(), xml.size(), 0), 0);
  ASSERT_GE(index, 0);
  zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
  ASSERT_EQ(zip_close(archive), 0);
  // Stored, so the text lies in the file as it is; one changed byte breaks only the CRC-32.
  std::string bytes = test::slurp(source);
  std::size_t at = bytes.find("checksum guard");
  ASSERT_NE(at, std::string::npos);
  // Changing the case of one letter keeps the XML well formed, so only the checksum can reveal the
  // damage.
  bytes[at] = 'C';
  test::write_text(source, bytes);
  auto written = presentation_to_markdown(source, std::nullopt);
  ASSERT_FALSE(written.has_value());
  // This is libzip's own text, passed on without a prefix.
  EXPECT_EQ(written.error().message, "CRC error");
  EXPECT_FALSE(fs::exists(dir.path() / "damaged (markdown).md"));
}

TEST_F(Presentation, OversizedSlidesAndTablesAreRefused) {
  fs::path big = deck("big.pptx", {{"ppt/slides/slide1.xml", text_slide(std::string(5000, 'x'))}});
  // The slide holds 5000 letters plus markup, which is above this limit of 4096 bytes.
  PresentationLimits small{.max_entry_bytes = 4096};
  auto written = presentation_to_markdown(big, dir.path() / "out", small);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, kPresentationTooLarge);

  // One row spans 50 columns, so 30 short rows would pad to 1,500 cells.
  std::string rows = "<a:tr>" + cell("wide", R"( gridSpan="50")") + "</a:tr>";
  for (int i = 0; i < 30; ++i) rows += "<a:tr>" + cell("r") + "</a:tr>";
  fs::path padded = deck("padded.pptx", {{"ppt/slides/slide1.xml", slide("<a:tbl>" + rows + "</a:tbl>")}});
  // Only 31 cells stand in the XML, far below 1000. The refusal shows that the limit applies to
  // the padded table, which with its wide first row would have 31 * 50 = 1550 cells.
  PresentationLimits cells{.slide = {.max_cells = 1000}};
  written = presentation_to_markdown(padded, dir.path() / "out", cells);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, kPresentationTooLarge);
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "padded (markdown).md"));
}

}  // namespace
}  // namespace documents
