/*
 * Pins the layout arithmetic, the exact XML parts and the zip container of a Word file that shows
 * one picture per page. The first image alone fixes page size and orientation; later pictures are
 * scaled to fit that page. Page sizes are in twips and picture sizes in EMU, with 635 EMU to a
 * twip. The writer tests reopen the finished file with libzip, and check that failed calls leave
 * no output.
 */
#include "documents/page_images_docx.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <ctime>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_home.hpp"

namespace documents {
namespace {

namespace fs = std::filesystem;

TEST(DocxLayout, PageSizeFollowsTheFirstImage) {
  struct Case {
    PixelSize first;
    std::uint32_t width, height;
    bool landscape;
  } cases[] = {
      {{1800, 2546}, 11906, 16840, false},
      {{1800, 1273}, 16835, 11906, true},
      {{700, 700}, 11906, 11906, false},
  };
  // The shorter side is 11906 twips, the width of A4, and the other follows the image's ratio,
  // rounded to the nearest twip: 11906 * 2546 / 1800 = 16840.4 gives 16840, and 11906 * 1800 /
  // 1273 = 16834.9 gives 16835. A square image counts as portrait.
  for (const Case& c : cases) {
    DocxPage page = docx_page_for(c.first);
    EXPECT_EQ(page.width, c.width) << c.first.width << "x" << c.first.height;
    EXPECT_EQ(page.height, c.height);
    EXPECT_EQ(page.landscape, c.landscape);
  }
}

TEST(DocxLayout, PicturesFitTheBoxOfTheFirstPage) {
  DocxPage portrait = docx_page_for({1800, 2546});
  // The height is the limit here. It stops at 16836, slightly below the page's 16840, and the
  // width follows, rounded down: 16836 * 1800 / 2546 = 11902.9 gives 11902.
  PictureExtent first = picture_extent(portrait, {1800, 2546});
  EXPECT_EQ(first.cx, 7557770u);   // 11902 twips
  EXPECT_EQ(first.cy, 10690860u);  // 16836 twips
  // A later landscape page keeps the portrait page and is scaled down to its width.
  PictureExtent later = picture_extent(portrait, {1800, 1273});
  // Here the width is the limit, and unlike the height it may fill the page completely.
  EXPECT_EQ(later.cx, 11906u * 635);
  EXPECT_EQ(later.cy, 8420u * 635);  // floor(1273 * 11906 / 1800)
  // A tiny page still gets a picture of at least one twip.
  EXPECT_EQ(picture_extent(DocxPage{2, 3, false}, {100, 100}).cy, 635u);
}

TEST(DocxParts, TitleIsTheStemEscaped) {
  // The title comes back unescaped; core_properties_xml does the escaping, and doing it in both
  // places would escape the ampersand twice.
  EXPECT_EQ(docx_title("/in/R&D's plan.pdf"), "R&D's plan");
  // A stem that is not valid UTF-8 cannot go into the XML, so a fixed title takes its place.
  EXPECT_EQ(docx_title("/in/\xFF.pdf"), "PDF");
  EXPECT_NE(core_properties_xml("R&D's plan").find("<dc:title>R&amp;D&apos;s plan</dc:title>"), std::string::npos);
  EXPECT_NE(core_properties_xml(R"(<"a">)").find("<dc:title>&lt;&quot;a&quot;&gt;</dc:title>"), std::string::npos);
}

TEST(DocxParts, OnePageDocumentHasOnlyTheFinalSection) {
  DocxPage page = docx_page_for({1800, 2546});
  // Compares the whole part, so any change of an attribute or of the order shows up. The picture's
  // size stands in both wp:extent and a:ext, which must agree, and rId1 must match the id given in
  // the relationships part. The only w:sectPr is the last child of the body.
  EXPECT_EQ(
      document_xml(page, {{1800, 2546}}),
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">)"
      R"(<w:body><w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>)"
      R"(<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="7557770" cy="10690860"/>)"
      R"(<wp:effectExtent l="0" t="0" r="0" b="0"/><wp:docPr id="1" name="Page 1" descr="PDF page 1"/>)"
      R"(<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect="1"/></wp:cNvGraphicFramePr>)"
      R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>)"
      R"(<pic:nvPicPr><pic:cNvPr id="1" name="Page 1"/><pic:cNvPicPr/></pic:nvPicPr>)"
      R"(<pic:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>)"
      R"(<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="7557770" cy="10690860"/></a:xfrm>)"
      R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>)"
      R"(</wp:inline></w:drawing></w:r></w:p>)"
      R"(<w:sectPr><w:pgSz w:w="11906" w:h="16840" w:orient="portrait"/><w:pgMar w:top="0" w:right="0" w:bottom="0" w:left="0" w:header="0" w:footer="0" w:gutter="0"/></w:sectPr>)"
      R"(</w:body></w:document>)");
}

TEST(DocxParts, EveryPageButTheLastEndsItsSection) {
  DocxPage page = docx_page_for({1800, 1273});
  // The third image is portrait, yet the page passed in stays landscape for every section break.
  std::string xml = document_xml(page, {{1800, 1273}, {1800, 1273}, {1273, 1800}});
  // WordprocessingML keeps the properties of a section in its last paragraph, so the break sits
  // inside that paragraph's w:pPr.
  std::string section_break =
      R"(<w:sectPr><w:type w:val="nextPage"/><w:pgSz w:w="16835" w:h="11906" w:orient="landscape"/>)"
      R"(<w:pgMar w:top="0" w:right="0" w:bottom="0" w:left="0" w:header="0" w:footer="0" w:gutter="0"/>)"
      R"(<w:cols w:space="0"/></w:sectPr></w:pPr>)";
  std::size_t breaks = 0;
  // Three pages need two breaks. The section that closes the body does not match the searched
  // text, since it is not inside a w:pPr.
  for (std::size_t at = xml.find(section_break); at != std::string::npos; at = xml.find(section_break, at + 1))
    ++breaks;
  EXPECT_EQ(breaks, 2u);
  EXPECT_EQ(xml.find('\n'), std::string::npos);
  EXPECT_NE(xml.find(R"(<wp:docPr id="3" name="Page 3" descr="PDF page 3"/>)"), std::string::npos);
}

TEST(DocxParts, RelationshipsNumberEveryPage) {
  // A thousand pages show that three digits are a minimum width: 1 becomes page-001, while 1000
  // keeps its four digits.
  std::string rels = document_relationships_xml(1000);
  EXPECT_NE(
      rels.find(
          R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/page-001.jpg"/>)"),
      std::string::npos);
  EXPECT_TRUE(rels.ends_with(
      R"(<Relationship Id="rId1000" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/page-1000.jpg"/></Relationships>)"));
  EXPECT_EQ(
      package_relationships_xml(),
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
      R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
      R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
      R"(</Relationships>)");
}

class DocxWriter : public testing::Test {
 protected:
  fs::path image(const std::string& name, int width, int height) {
    fs::path path = dir.path() / name;
    test::write_image(path, width, height);
    return path;
  }
  test::TempDir dir;
};

TEST_F(DocxWriter, WritesTheEntriesInOrderDeflatedAt1980WithMode644) {
  fs::path first = image("Page-1.jpg", 90, 127), second = image("Page-2.jpg", 127, 90);
  fs::path output = dir.path() / "out.docx";
  // The writer has to replace this file; left in place, it would not open as a zip below.
  test::write_text(output, "an older file");
  // scan.pdf is never created: its path only supplies the title, and the pictures come from the
  // list.
  auto written = write_page_images_docx(dir.path() / "scan.pdf", {first, second}, output);
  ASSERT_TRUE(written.has_value()) << written.error().message;

  int code = 0;
  // ZIP_CHECKCONS makes libzip compare the local headers with the central directory and refuse the
  // file if they disagree.
  zip_t* archive = zip_open(output.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  ASSERT_NE(archive, nullptr) << code;
  std::vector<std::string> names;
  std::tm epoch{};
  // tm_year counts from 1900, so this is 1980, the earliest year a zip time stamp can hold. Zip
  // times carry no zone and libzip reads them as local time, so the expected value is built with
  // mktime, which works out daylight saving itself because of the -1.
  epoch.tm_year = 80;
  epoch.tm_mday = 1;
  epoch.tm_isdst = -1;
  std::time_t dos_epoch = std::mktime(&epoch);
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive, i, 0, &stat), 0);
    names.push_back(stat.name);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << stat.name;
    EXPECT_EQ(stat.mtime, dos_epoch) << stat.name;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    ASSERT_EQ(zip_file_get_external_attributes(archive, i, 0, &system, &attributes), 0);
    EXPECT_EQ(system, ZIP_OPSYS_UNIX);
    // The upper 16 bits hold the Unix mode: a regular file with permissions 644.
    EXPECT_EQ(attributes >> 16, 0100644u) << stat.name;
    // Looks in both the central directory and the local header, as an extra field can stand in
    // just one of them.
    zip_int16_t extra = zip_file_extra_fields_count(archive, i, ZIP_FL_CENTRAL | ZIP_FL_LOCAL);
    EXPECT_EQ(extra, 0) << stat.name;
  }
  // The pictures are renamed by position, so Page-1.jpg is stored as page-001.jpg.
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                             "word/_rels/document.xml.rels", "docProps/core.xml", "docProps/app.xml",
                                             "word/media/page-001.jpg", "word/media/page-002.jpg"}));
  auto read = [&](const char* name) {
    zip_file_t* file = zip_fopen(archive, name, 0);
    std::string bytes;
    char buffer[4096];
    // Ends on 0 at the end of the entry and on -1 after an error. An entry that does not open
    // gives an empty string, which fails the comparisons for the picture and the title.
    for (zip_int64_t n; file && (n = zip_fread(file, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    if (file) zip_fclose(file);
    return bytes;
  };
  // Equal bytes show that the picture is packed as it is, without being encoded again.
  EXPECT_EQ(read("word/media/page-002.jpg"), test::slurp(second));
  EXPECT_NE(read("docProps/core.xml").find("<dc:title>scan</dc:title>"), std::string::npos);
  // Portrait first page: the landscape second page keeps its size.
  EXPECT_EQ(read("word/document.xml").find("w:orient=\"landscape\""), std::string::npos);
  zip_discard(archive);
}

TEST_F(DocxWriter, WritesNothingWithoutReadablePages) {
  fs::path output = dir.path() / "out.docx";
  auto none = write_page_images_docx("scan.pdf", {}, output);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "No PDF pages were rendered.");
  test::write_text(dir.path() / "Page-1.jpg", "not an image");
  auto bad = write_page_images_docx("scan.pdf", {dir.path() / "Page-1.jpg"}, output);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().message.starts_with("Could not read " + (dir.path() / "Page-1.jpg").string()))
      << bad.error().message;
  auto missing = write_page_images_docx("scan.pdf", {dir.path() / "Page-9.jpg"}, output);
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message.find("No such file or directory"), std::string::npos);
  // One check covers all three failed calls, since they share the output path.
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
}  // namespace documents
