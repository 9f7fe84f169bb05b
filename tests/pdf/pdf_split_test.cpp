/*
 * Checks split_pdf by opening the page files it writes: their names and order, their text and
 * look, and which images and form fields each one carries. The tests build a source in a temporary
 * folder, split it, and compare the returned paths and the files on disk with what the source
 * holds. The last two cover failures, where the message must name the page or file and no output
 * folder may remain.
 */
#include "pdf/pdf_split.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <random>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

// Numbers start at 1 and are padded to three digits, so page 1 is "Page 001.pdf"; a count of 0
// gives an empty list.
std::vector<fs::path> expected_pages(const fs::path& folder, int count) {
  std::vector<fs::path> pages;
  for (int i = 1; i <= count; ++i) pages.push_back(folder / fmt::format("Page {:03}.pdf", i));
  return pages;
}

// Two pages that share one resources dictionary listing two images; each page draws one.
void write_shared_resources_pdf(const fs::path& path) {
  QPDF pdf;
  pdf.emptyPDF();
  auto image = [&](int side) {
    // At 8 bits of grey a pixel takes one byte, so the data must be side * side bytes: 16 for side
    // 4, 64 for side 8.
    QPDFObjectHandle stream = pdf.newStream(std::string(std::size_t(side * side), '\x80'));
    stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    stream.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(side));
    stream.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(side));
    stream.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    stream.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return stream;
  };
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im1", image(4));
  xobjects.replaceKey("/Im2", image(8));
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  // As an indirect object the dictionary is one shared thing that both pages refer to. Left
  // direct, it would be written out once in each page.
  resources = pdf.makeIndirectObject(resources);
  QPDFPageDocumentHelper pages(pdf);
  for (const char* name : {"/Im1", "/Im2"}) {
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] >>");
    page.replaceKey("/Resources", resources);
    // An image is drawn into a unit square, so the matrix scales it to 50 x 50 points. The name
    // already brings its slash.
    page.replaceKey("/Contents", pdf.newStream(fmt::format("q 50 0 0 50 0 0 cm {} Do Q\n", name)));
    pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  QPDFWriter(pdf, path.c_str()).write();
}

// Looks through all objects in the file, not just those a page refers to, so an image left behind
// without a user is found too. The width tells which image it is: 4 for /Im1, 8 for /Im2.
std::vector<int> image_widths(const fs::path& pdf) {
  QPDF document;
  document.processFile(pdf.c_str());
  std::vector<int> widths;
  for (QPDFObjectHandle& object : document.getAllObjects()) {
    if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
      widths.push_back(object.getDict().getKey("/Width").getIntValueAsInt());
    }
  }
  return widths;
}

TEST(SplitPdf, WritesOnePdfPerPageIntoANewFolder) {
  test::TempDir dir;
  fs::path three = dir.path() / "three.pdf";
  test::write_text_pdf(three, {"one", "two", "three"});

  auto pages = split_pdf(three, std::nullopt);
  ASSERT_TRUE(pages.has_value()) << pages.error().message;
  EXPECT_EQ(*pages, expected_pages(dir.path() / "three pages", 3));
  EXPECT_EQ(test::page_texts((*pages)[0]), std::vector<std::string>{"one"});
  EXPECT_EQ(test::page_texts((*pages)[2]), std::vector<std::string>{"three"});
  EXPECT_EQ(test::count_entries(dir.path() / "three pages"), 3u);

  // The folder from the first split is still there, so the second one gets a number instead of
  // mixing its pages in.
  EXPECT_EQ(split_pdf(three, std::nullopt).value(), expected_pages(dir.path() / "three pages 2", 3));
  EXPECT_EQ(split_pdf(three, dir.path() / "out").value(), expected_pages(dir.path() / "out" / "three pages", 3));
}

TEST(SplitPdf, APdfWithoutPagesGivesAnEmptyFolder) {
  test::TempDir dir;
  fs::path empty = dir.path() / "empty.pdf";
  test::write_text_pdf(empty, {});
  // A PDF without pages counts as a success with an empty list, not as an error.
  EXPECT_EQ(split_pdf(empty, std::nullopt).value(), std::vector<fs::path>{});
  EXPECT_TRUE(fs::is_directory(dir.path() / "empty pages"));
}

TEST(SplitPdf, EachPageCarriesOnlyWhatItDraws) {
  test::TempDir dir;
  fs::path shared = dir.path() / "shared.pdf";
  write_shared_resources_pdf(shared);
  auto pages = split_pdf(shared, std::nullopt);
  ASSERT_TRUE(pages.has_value()) << pages.error().message;
  EXPECT_EQ(image_widths((*pages)[0]), std::vector<int>{4});
  EXPECT_EQ(image_widths((*pages)[1]), std::vector<int>{8});
  // The source keeps both images on both pages.
  EXPECT_EQ(image_widths(shared).size(), 2u);
}

TEST(SplitPdf, AFormFieldStaysWithItsPage) {
  test::TempDir dir;
  fs::path source = dir.path() / "form.pdf";
  test::write_text_pdf(source, {"name", "other"});
  {
    QPDF pdf;
    pdf.processFile(source.c_str());
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle();
    QPDFObjectHandle field = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /Rect [40 40 200 70] >>"));
    field.replaceKey("/P", page);
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    // The page's /Annots and the form's /Fields point to the same indirect object, so a split has
    // to carry both links over for the first page.
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    pdf.getRoot().replaceKey("/AcroForm", form);
    QPDFWriter(pdf, (dir.path() / "filled.pdf").c_str()).write();
  }
  auto pages = split_pdf(dir.path() / "filled.pdf", std::nullopt);
  ASSERT_TRUE(pages.has_value()) << pages.error().message;
  QPDF first;
  first.processFile((*pages)[0].c_str());
  QPDFObjectHandle fields = first.getRoot().getKey("/AcroForm").getKey("/Fields");
  ASSERT_TRUE(fields.isArray());
  ASSERT_EQ(fields.getArrayNItems(), 1);
  EXPECT_EQ(fields.getArrayItem(0).getKey("/V").getUTF8Value(), "Ada");
  QPDF second;
  second.processFile((*pages)[1].c_str());
  // The second page has no field, so its file may either lack the /Fields array or hold an empty
  // one.
  QPDFObjectHandle other = second.getRoot().getKey("/AcroForm").getKey("/Fields");
  EXPECT_TRUE(!other.isArray() || other.getArrayNItems() == 0);
}

TEST(SplitPdf, PagesWithInheritedAttributesLookAsInTheSource) {
  test::TempDir dir;
  fs::path source = dir.path() / "inherited.pdf";
  test::write_inherited_pdf(source, "P", 1);
  auto pages = split_pdf(source, std::nullopt);
  ASSERT_TRUE(pages.has_value()) << pages.error().message;
  std::vector<std::string> expected = test::render_pages(source, dir.path() / "r");
  ASSERT_EQ(pages->size(), expected.size());
  for (std::size_t i = 0; i < pages->size(); ++i) {
    // The scratch folder r can be used again for each page because render_pages removes it before
    // returning.
    std::vector<std::string> page = test::render_pages((*pages)[i], dir.path() / "r");
    ASSERT_EQ(page.size(), 1u);
    EXPECT_TRUE(page[0] == expected[i]) << "page " << i + 1;
  }
}

TEST(SplitPdf, RemovesThePageSetWhenAPageCannotBeSaved) {
  test::TempDir dir;
  fs::path pdf = dir.path() / "three.pdf";
  test::write_text_pdf(pdf, {"one", "two", "three"});
  {
    // Page 2 gets 400 KB of content that does not compress away.
    QPDF document;
    document.processFile(pdf.c_str());
    std::mt19937 random(7);
    // A percent sign starts a comment in a content stream, which runs to the end of the line. The
    // noise is therefore not drawn, and the newline after it lets the text operators work.
    std::string noise = "% ";
    // Each character is one of 16, so it carries 4 bits in an 8-bit byte: 400,000 of them compress
    // to no less than about 200,000 bytes, twice the limit set below. The fixed seed gives the
    // same noise on each run.
    for (int i = 0; i < 400000; ++i) noise.push_back("0123456789abcdef"[random() % 16]);
    noise += "\nBT /F1 24 Tf 40 100 Td (two) Tj ET\n";
    QPDFPageDocumentHelper(document).getAllPages()[1].getObjectHandle().replaceKey("/Contents",
                                                                                   document.newStream(noise));
    QPDFWriter(document, (dir.path() / "noisy.pdf").c_str()).write();
  }
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  // The limit covers each file the process writes, so noisy.pdf, itself larger than this, has to
  // be saved before it is set.
  limit.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &limit);
  auto pages = split_pdf(dir.path() / "noisy.pdf", std::nullopt);
  // The old limit returns before the first ASSERT, which could leave the test early.
  setrlimit(RLIMIT_FSIZE, &saved);

  ASSERT_FALSE(pages.has_value());
  EXPECT_EQ(pages.error().message, "Could not save page 2: File too large (os error 27)");
  // Page 1 is small enough to fit under the limit, so the folder must go even when it already
  // holds a finished page.
  EXPECT_FALSE(fs::exists(dir.path() / "noisy pages"));
}

TEST(SplitPdf, SaysWhichFileCouldNotBeRead) {
  test::TempDir dir;
  fs::path missing = dir.path() / "missing.pdf";
  EXPECT_EQ(split_pdf(missing, std::nullopt).error().message,
            "Could not read " + missing.string() + ": No such file or directory (os error 2)");
  // A source that cannot be read must not leave even an empty page folder.
  EXPECT_EQ(test::count_entries(dir.path()), 0u);
}

}  // namespace
}  // namespace pdf
