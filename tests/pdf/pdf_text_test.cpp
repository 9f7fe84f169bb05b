/*
 * Builds small PDFs in a temporary folder and checks the text taken from them, the exact refusal
 * messages and the names of the text files written. Pages come from shared fixtures, from
 * wkhtmltopdf, or from a fixture PDF that `write_padded_pdf` rewrites with an oversized middle
 * page. Each test owns its folder, so file counts and numbered names start from a clean state.
 */
#include "pdf/pdf_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

// Compared with EXPECT_EQ, so a change of wording in the extractor must be repeated here character
// for character.
constexpr const char* kNoTextLayer = "This PDF has no text layer. Use OCR instead for scanned PDFs.";
constexpr const char* kPageTooLarge =
    "A page in this PDF is too large to extract safely. Convert it to Word to keep the page images.";

// Three pages; the middle one draws `padding` bytes of content, directly or through a form XObject.
void write_padded_pdf(const fs::path& path, std::size_t padding, bool through_form) {
  // The fixture supplies three valid pages with a font; the second page's content is then swapped
  // out.
  test::write_text_pdf(path, {"first", "middle", "last"});
  QPDF pdf;
  pdf.processFile(path.c_str());
  QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages()[1];
  // Spaces between operators mean nothing in a content stream, so they add size without adding
  // text. The drawing operators add 37 bytes on top of `padding`.
  std::string filler = std::string(padding, ' ') + "BT /F1 24 Tf 40 60 Td (padded) Tj ET\n";
  if (through_form) {
    QPDFObjectHandle form = pdf.newStream(filler);
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 612 792]"));
    // The form draws with /F1, so it needs the page's resources to find that font.
    form.getDict().replaceKey("/Resources", page.getAttribute("/Resources", false));
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Fm1", form);
    page.getAttribute("/Resources", false).replaceKey("/XObject", xobjects);
    // The page's own content is now 8 bytes; the size shows up only to code that follows the form.
    page.getObjectHandle().replaceKey("/Contents", pdf.newStream("/Fm1 Do\n"));
  } else {
    page.getObjectHandle().replaceKey("/Contents", pdf.newStream(filler));
  }
  // QPDF reads objects from the source file on demand, so the result goes to a second file and
  // replaces the original after the write.
  std::string rewritten = path.string() + ".new";
  QPDFWriter writer(pdf, rewritten.c_str());
  // A long run of spaces deflates to very little, which keeps the file under the 1 MiB checked
  // below.
  writer.setCompressStreams(true);
  writer.write();
  fs::rename(rewritten, path);
}

TEST(ExtractPdfText, JoinsPagesWithOneLineBreakEach) {
  test::TempDir dir;
  struct Row {
    std::vector<std::string> pages;
    std::string text;
  };
  // An empty page still adds its line break: three pages give three breaks, and in the second row
  // "word" stays on line three.
  const Row rows[] = {
      {{"a", "", "b"}, "a\n\nb\n"},
      {{"", "", "word"}, "\n\nword\n"},
  };
  for (const Row& row : rows) {
    fs::path pdf = dir.path() / "pages.pdf";
    test::write_text_pdf(pdf, row.pages);
    EXPECT_EQ(extract_pdf_text(pdf), row.text);
  }
}

TEST(ExtractPdfText, RefusesAPdfWithoutText) {
  test::TempDir dir;
  // A page holding nothing but spaces counts as having no text, just like empty pages.
  for (const auto& pages : {std::vector<std::string>{"", ""}, std::vector<std::string>{"   "}}) {
    fs::path pdf = dir.path() / "scan.pdf";
    test::write_text_pdf(pdf, pages);
    auto text = extract_pdf_text(pdf);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message, kNoTextLayer);
  }
}

TEST(ExtractPdfText, ReadsChineseText) {
  test::TempDir dir;
  fs::path html = dir.path() / "cn.html";
  // The temporary stream closes at the end of this statement, so the HTML is on disk before the
  // converter reads it.
  std::ofstream(html) << "<html><head><meta charset=\"utf-8\"></head><body><p>第一页 中文测试</p>"
                         "<p style=\"page-break-before: always\">第二页 你好</p></body></html>";
  fs::path pdf = dir.path() / "cn.pdf";
  // Starts at a failing value, so the check cannot pass unless the run sets it to 0.
  int status = -1;
  test::run_program({"wkhtmltopdf", "-q", html.string(), pdf.string()}, &status);
  ASSERT_EQ(status, 0);
  auto text = extract_pdf_text(pdf);
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_NE(text->find("中文测试"), std::string::npos) << *text;
  EXPECT_LT(text->find("中文测试"), text->find("你好"));
}

TEST(ExtractPdfText, StopsAtAPageWhoseContentIsTooLarge) {
  test::TempDir dir;
  fs::path pdf = dir.path() / "big.pdf";
  for (bool through_form : {false, true}) {
    // One space over the limit, plus the 37 bytes of operators. The first page is readable, yet
    // the call returns an error and no partial text.
    write_padded_pdf(pdf, kMaxPageContentBytes + 1, through_form);
    EXPECT_LT(fs::file_size(pdf), 1u << 20) << "the fixture is meant to be small on disk";
    auto text = extract_pdf_text(pdf);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message, kPageTooLarge);
  }
  // 4096 spaces fewer leave room for the 37 bytes of operators, 4059 under the limit. The padding
  // does not appear in the text.
  write_padded_pdf(pdf, kMaxPageContentBytes - 4096, false);
  EXPECT_EQ(extract_pdf_text(pdf), "first\npadded\nlast\n");
}

TEST(PdfToTextFile, NamesTheFileAfterThePdfAndNumbersIt) {
  test::TempDir dir;
  fs::path pdf = dir.path() / "report.pdf";
  test::write_text_pdf(pdf, {"hello"});
  EXPECT_EQ(pdf_to_text_file(pdf, "md", std::nullopt).value(), dir.path() / "report (text).md");
  EXPECT_EQ(pdf_to_text_file(pdf, "txt", std::nullopt).value(), dir.path() / "report (text).txt");
  // The number depends on the full name: the .md file did not push the first .txt to 2, but the
  // earlier .txt does.
  EXPECT_EQ(pdf_to_text_file(pdf, "txt", std::nullopt).value(), dir.path() / "report (text) 2.txt");
  EXPECT_EQ(test::read_bytes(dir.path() / "report (text).txt"), "hello\n");
  // The test does not create `out` first, and numbering starts again in the new folder.
  EXPECT_EQ(pdf_to_text_file(pdf, "txt", dir.path() / "out").value(), dir.path() / "out" / "report (text).txt");
}

TEST(PdfToTextFile, WritesNothingWhenExtractionFails) {
  test::TempDir dir;
  fs::path pdf = dir.path() / "scan.pdf";
  test::write_text_pdf(pdf, {""});
  EXPECT_EQ(pdf_to_text_file(pdf, "txt", std::nullopt).error().message, kNoTextLayer);
  // The one entry is scan.pdf itself, so no empty or partial text file was left beside it.
  EXPECT_EQ(test::count_entries(dir.path()), 1u);
}

}  // namespace
}  // namespace pdf
