/*
 * Follows document conversion from the lookup of a target name, through the argument list for
 * Pandoc, to the files written by Pandoc and by the two PDF-to-Word routes. The fixture gives each
 * test its own folder with notes.md and a private TMPDIR, so a test can list the folder to see
 * what a run left behind. Some tests run the installed programs, while others pass a locator
 * limited to one folder to imitate missing or failing ones.
 */
#include "documents/document_conversion.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>

#include "pdf/pdf_fixtures.hpp"
#include "pdf/pdf_text.hpp"
#include "support/temp_dir.hpp"
#include "support/test_home.hpp"

namespace documents {
namespace {

namespace fs = std::filesystem;

TEST(PandocTarget, NamesTheExtensionWriterAndOptions) {
  // The lookup ignores case and takes markdown as a second name for md; both lead to the extension
  // md.
  for (const char* name : {"md", "MD", "Markdown", "markdown"}) {
    auto target = pandoc_target(name);
    ASSERT_TRUE(target) << name;
    EXPECT_EQ(target->extension, "md");
    EXPECT_EQ(target->writer, "gfm");
  }
  EXPECT_EQ(pandoc_target("TXT")->writer, "plain");
  EXPECT_TRUE(pandoc_target("html")->self_contained);
  EXPECT_TRUE(pandoc_target("rtf")->standalone);
  // The argument lists for pdf and docx below carry no -t, which leaves Pandoc to choose the
  // format from the output's extension; rtf has no writer name either.
  EXPECT_TRUE(pandoc_target("rtf")->writer.empty());
  EXPECT_TRUE(pandoc_target("pdf")->pdf_engine);
  for (const char* name : {"odt", "", "doc", "pptx"}) EXPECT_FALSE(pandoc_target(name)) << name;
}

TEST(PandocArguments, FollowTheFixedOrder) {
  EXPECT_EQ(pandoc_arguments("/in/notes.md", *pandoc_target("html"), std::nullopt, "/out/notes.html"),
            (std::vector<std::string>{"/in/notes.md", "--resource-path", "/in", "-t", "html", "--standalone",
                                      "--self-contained", "-o", "/out/notes.html"}));
  EXPECT_EQ(pandoc_arguments("/in/notes.md", *pandoc_target("pdf"), fs::path("/opt/typst"), "/out/notes.pdf"),
            (std::vector<std::string>{"/in/notes.md", "--resource-path", "/in", "--pdf-engine", "/opt/typst", "-o",
                                      "/out/notes.pdf"}));
  // A bare name has no folder to name; it still reaches Pandoc as an absolute path.
  auto bare = pandoc_arguments("-notes.md", *pandoc_target("docx"), std::nullopt, "/out/n.docx");
  // The leading dash is the reason for the absolute path: Pandoc would read the bare name as an
  // option.
  EXPECT_EQ(bare, (std::vector<std::string>{(fs::current_path() / "-notes.md").string(), "-o", "/out/n.docx"}));
}

// Gives false both for a file that does not open as a zip and for an absent entry. The archive is
// only read, so it is discarded, not written back.
bool is_zip_with(const fs::path& path, const char* entry) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) return false;
  bool found = zip_name_locate(archive, entry, 0) >= 0;
  zip_discard(archive);
  return found;
}

class ConvertDocument : public testing::Test {
 protected:
  void SetUp() override {
    // Created before any conversion can look for TMPDIR; it is also why tmp appears in the
    // expected folder listings.
    fs::create_directories(dir.path() / "tmp");
    ::setenv("TMPDIR", (dir.path() / "tmp").c_str(), 1);
    test::write_text(notes(), "# Notes\n\nSome *text* here.\n");
  }
  // Removes the variable without restoring an earlier value, so tests that follow in the same
  // process start with no TMPDIR.
  void TearDown() override { ::unsetenv("TMPDIR"); }
  fs::path notes() const { return dir.path() / "notes.md"; }
  // A locator that sees only the programs in `folder`.
  static runtime::ToolLocator only(const fs::path& folder) {
    // The folder is captured by value, since the locator may call the function after the argument
    // is gone.
    return runtime::ToolLocator([folder] { return runtime::ToolPlaces{folder.string(), {}}; });
  }
  // Writes a shell script named pandoc. Its loop leaves the last argument in $last, which is the
  // output path because the argument list ends with it, so body can decide what to write there.
  // Returns the folder to hand to only().
  fs::path fake_pandoc(const std::string& body) {
    fs::path bin = dir.path() / "bin";
    test::write_text(bin / "pandoc", "#!/bin/sh\nfor last; do :; done\n" + body + "\n");
    fs::permissions(bin / "pandoc", fs::perms::owner_all);
    return bin;
  }
  // Lists the top level only, sorted because directory iteration has no fixed order.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.path())) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
  test::TempDir dir;
};

TEST_F(ConvertDocument, WritesEveryTargetWithPandoc) {
  struct Case {
    const char* target;
    const char* name;
    std::string starts;
  } cases[] = {
      {"html", "notes.html", "<!DOCTYPE html>"},
      {"MD", "notes.md", ""},  // the source holds notes.md
      {"txt", "notes.txt", "Notes"},
      {"rtf", "notes.rtf", "{\\rtf1"},
      {"docx", "notes.docx", "PK"},
      {"pdf", "notes.pdf", "%PDF"},
  };
  for (const Case& c : cases) {
    // Without an output folder the results land beside the source and pile up there from row to
    // row.
    auto written = convert_document(notes(), c.target, std::nullopt, {});
    ASSERT_TRUE(written.has_value()) << c.target << ": " << written.error().message;
    // With notes.md taken, the number goes between stem and extension. The name in the table is
    // not used for this row.
    std::string expected = std::string(c.target) == "MD" ? "notes 2.md" : c.name;
    EXPECT_EQ(*written, dir.path() / expected);
    EXPECT_TRUE(test::slurp(*written).starts_with(c.starts)) << c.target;
  }
  EXPECT_NE(test::slurp(dir.path() / "notes 2.md").find("Some *text* here."), std::string::npos);
  EXPECT_TRUE(is_zip_with(dir.path() / "notes.docx", "word/document.xml"));
  // The name notes.docx is free in this other folder although it is taken beside the source, so no
  // number is added.
  auto again = convert_document(notes(), "docx", dir.path() / "out", {});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, dir.path() / "out" / "notes.docx");
  auto taken = convert_document(notes(), "docx", std::nullopt, {});
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, dir.path() / "notes 2.docx");
  // No entry with this prefix may stay behind next to the results.
  for (const std::string& name : names()) EXPECT_FALSE(name.starts_with(".kelto")) << name;
}

// Several things are wrong in most rows, so the message shows which check comes first. The Pages
// source wins over the unknown target zzz, report.docx does not exist but its target is what gets
// refused, and for pdf the missing engine is named before the missing pandoc.
TEST_F(ConvertDocument, ChecksRunInTheirOrder) {
  runtime::ToolLocator nothing = only(dir.path() / "empty");
  fs::path pages = dir.path() / "letter.PAGES";
  struct Case {
    fs::path source;
    const char* target;
    std::string message;
  } cases[] = {
      {pages, "zzz", "Pages files are not supported directly. Export as DOCX first."},
      {dir.path() / "report.docx", "ODT", "Unsupported document format: odt"},
      {notes(), "", "Unsupported document format: "},
      {notes(), "pdf",
       "PDF output needs a Pandoc PDF engine. Install Typst from Settings > Runtime Components or add a supported "
       "engine to your PATH."},
      {notes(), "html",
       "Document conversion needs pandoc. Install it from Settings > Runtime Components or add it to your PATH."},
  };
  for (const Case& c : cases) {
    auto written = convert_document(c.source, c.target, std::nullopt, {}, nothing);
    ASSERT_FALSE(written.has_value()) << c.target;
    EXPECT_EQ(written.error().message, c.message);
  }
  // A refused conversion must add nothing to what SetUp made.
  EXPECT_EQ(names(), (std::vector<std::string>{"notes.md", "tmp"}));
}

TEST_F(ConvertDocument, APandocRunWithoutAResultLeavesNothing) {
  std::string failure =
      "Could not convert " + notes().string() + " to HTML. The source may be damaged or contain unsupported content.";
  // The first body reports success without writing a file; the second writes part of one and
  // fails. Both must end in the same message, and the partial output must be gone.
  for (const char* body : {"exit 0", "printf partial > \"$last\"; exit 3"}) {
    runtime::ToolLocator tools = only(fake_pandoc(body));
    auto written = convert_document(notes(), "html", std::nullopt, {}, tools);
    ASSERT_FALSE(written.has_value()) << body;
    EXPECT_EQ(written.error().message, failure);
    EXPECT_EQ(names(), (std::vector<std::string>{"bin", "notes.md", "tmp"})) << body;
  }
}

TEST_F(ConvertDocument, TextPdfBecomesWordThroughItsTextLayer) {
  fs::path source = dir.path() / "letter.pdf";
  test::write_text_pdf(source, {"Hello from the text layer", "Second page"});
  auto written = convert_document(source, "DOCX", dir.path() / "out", {});
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, dir.path() / "out" / "letter.docx");
  int status = 0;
  // Pandoc reads the new file back as plain text, so that it can be compared with the text layer
  // of the source PDF.
  std::string plain = test::run_program({"pandoc", "-t", "plain", written->string()}, &status);
  ASSERT_EQ(status, 0);
  auto text = pdf::extract_pdf_text(source);
  ASSERT_TRUE(text.has_value());
  // Turns each run of white space into one space and drops it at both ends, because line and page
  // breaks differ between the two texts. For example, two line breaks between "layer" and "Second"
  // become a single space.
  auto words = [](std::string s) {
    std::string out;
    for (char c : s) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (!out.empty() && out.back() != ' ') out += ' ';
      } else {
        out += c;
      }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  EXPECT_EQ(words(plain), words(*text));
  // The output folder may hold the result and nothing else, such as a half-written file.
  EXPECT_EQ(test::count_entries(dir.path() / "out"), 1u);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "tmp"))
    EXPECT_FALSE(entry.path().filename().string().starts_with("kelto-pdf-")) << entry.path();
}

TEST_F(ConvertDocument, ScannedPdfBecomesWordOfPageImagesWithProgress) {
  test::write_image(dir.path() / "a.jpg", 170, 220);
  test::write_image(dir.path() / "b.jpg", 170, 220);
  fs::path source = dir.path() / "scan.pdf";
  int status = 0;
  // A PDF made from pictures alone has no text layer, which sends the conversion down the
  // page-image route.
  test::run_program(
      {"img2pdf", "-o", source.string(), (dir.path() / "a.jpg").string(), (dir.path() / "b.jpg").string()}, &status);
  ASSERT_EQ(status, 0);
  std::vector<bool> packing;
  auto written = convert_document(source, "docx", std::nullopt,
                                  [&](std::uint32_t, std::uint32_t, bool p) { packing.push_back(p); });
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, dir.path() / "scan.docx");
  // The second page's picture shows that the whole PDF was rendered, not just its first page.
  EXPECT_TRUE(is_zip_with(*written, "word/media/page-002.jpg"));
  ASSERT_FALSE(packing.empty());
  // The flag must be set in the last report, as packing follows rendering.
  EXPECT_TRUE(packing.back());
  // Without the renderer the page-image route says what it needs.
  runtime::ToolLocator nothing = only(dir.path() / "empty");
  auto refused = convert_document(source, "docx", std::nullopt, {}, nothing);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "PDF to Word needs Poppler (pdftoppm). Install it from Settings > Runtime Components.");
}

}  // namespace
}  // namespace documents
