/*
 * Checks merge_pdfs by its results on disk: page order, file names, the kept catalog entries, the
 * look of the pages and what remains after a failure. Each test builds its sources in a temporary
 * folder of its own, merges them, then reads the merged file back with qpdf, poppler or pdftoppm.
 * The failure tests compare the error message and count the folder's entries to show that nothing
 * was left behind.
 */
#include "pdf/pdf_merge.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

// Writes past `bytes` fail with EFBIG while it lives.
class FileSizeLimit {
 public:
  // By default SIGXFSZ ends the process when a write passes the limit. Ignoring it turns that into
  // an ordinary write error; the signal stays ignored after this object is gone.
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_saved);
    rlimit limit = m_saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard limit
    // again.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // This also runs when a failed ASSERT returns early, so later tests get the old limit back.
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

 private:
  rlimit m_saved{};
};

TEST(MergePdfs, JoinsThePagesInOrderAsVersionOnePointFive) {
  test::TempDir dir;
  fs::path two = dir.path() / "two.pdf";
  fs::path three = dir.path() / "three.pdf";
  test::write_text_pdf(two, {"one", "two"});
  test::write_text_pdf(three, {"three", "four", "five"});

  auto merged = merge_pdfs({two, three}, std::nullopt);
  ASSERT_TRUE(merged.has_value()) << merged.error().message;
  EXPECT_EQ(*merged, dir.path() / "two (merged).pdf");
  EXPECT_EQ(test::page_texts(*merged), (std::vector<std::string>{"one", "two", "three", "four", "five"}));
  EXPECT_EQ(test::read_bytes(*merged).substr(0, 9), "%PDF-1.5\n");

  // The first merge still holds the plain name, so this one gets a number. Listing one source
  // twice repeats its pages.
  EXPECT_EQ(merge_pdfs({two, two}, std::nullopt).value(), dir.path() / "two (merged) 2.pdf");
  EXPECT_EQ(test::page_texts(dir.path() / "two (merged) 2.pdf"),
            (std::vector<std::string>{"one", "two", "one", "two"}));
  // The name comes from the first source, here three.pdf, and the out folder does not exist before
  // the call.
  EXPECT_EQ(merge_pdfs({three, two}, dir.path() / "out").value(), dir.path() / "out" / "three (merged).pdf");
}

TEST(MergePdfs, KeepsTheFirstCatalogButNoOutline) {
  test::TempDir dir;
  fs::path first = dir.path() / "first.pdf";
  test::write_text_pdf(first, {"one"});
  {
    QPDF pdf;
    pdf.processFile(first.c_str());
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle();
    QPDFObjectHandle outline = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 0 >>"));
    pdf.getRoot().replaceKey("/Outlines", outline);
    pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString("zh-CN"));
    QPDFObjectHandle open = QPDFObjectHandle::newArray();
    open.appendItem(page);
    open.appendItem(QPDFObjectHandle::newName("/Fit"));
    pdf.getRoot().replaceKey("/OpenAction", open);
    // qpdf reads objects from its input as it needs them, so the changed copy goes to a new name,
    // not over first.pdf.
    QPDFWriter(pdf, (dir.path() / "catalog.pdf").c_str()).write();
  }
  fs::path second = dir.path() / "second.pdf";
  test::write_text_pdf(second, {"two"});

  auto merged = merge_pdfs({dir.path() / "catalog.pdf", second}, std::nullopt);
  ASSERT_TRUE(merged.has_value()) << merged.error().message;
  QPDF result;
  result.processFile(merged->c_str());
  QPDFObjectHandle root = result.getRoot();
  EXPECT_FALSE(root.hasKey("/Outlines"));
  EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "zh-CN");
  // The open action still points at the first page, now the merged file's own.
  EXPECT_EQ(root.getKey("/OpenAction").getArrayItem(0).getObjGen(),
            QPDFPageDocumentHelper(result).getAllPages()[0].getObjectHandle().getObjGen());
}

TEST(MergePdfs, PagesWithInheritedAttributesLookAsInTheirSources) {
  test::TempDir dir;
  fs::path a = dir.path() / "a.pdf";
  fs::path b = dir.path() / "b.pdf";
  // The variants differ in box and rotation, 300 x 200 turned by 90 and 420 x 250 turned by 270,
  // so a page that took its attributes from the other source's tree would render differently.
  test::write_inherited_pdf(a, "A", 0);
  test::write_inherited_pdf(b, "B", 1);
  auto merged = merge_pdfs({a, b}, std::nullopt);
  ASSERT_TRUE(merged.has_value()) << merged.error().message;

  std::vector<std::string> expected = test::render_pages(a, dir.path() / "ra");
  std::vector<std::string> from_b = test::render_pages(b, dir.path() / "rb");
  ASSERT_EQ(expected.size(), 4u);
  expected.insert(expected.end(), from_b.begin(), from_b.end());
  std::vector<std::string> actual = test::render_pages(*merged, dir.path() / "rm");
  ASSERT_EQ(actual.size(), 8u);
  // EXPECT_EQ would print both images in full on a mismatch; this prints just the page number.
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_TRUE(actual[i] == expected[i]) << "page " << i + 1;
  std::vector<std::string> texts = test::page_texts(a);
  for (const std::string& text : test::page_texts(b)) texts.push_back(text);
  EXPECT_EQ(test::page_texts(*merged), texts);
}

TEST(MergePdfs, LeavesNoFileWhenASourceCannotBeRead) {
  test::TempDir dir;
  fs::path good = dir.path() / "good.pdf";
  test::write_text_pdf(good, {"one"});
  fs::path missing = dir.path() / "missing.pdf";
  auto merged = merge_pdfs({good, missing}, std::nullopt);
  ASSERT_FALSE(merged.has_value());
  EXPECT_EQ(merged.error().message, "Could not read " + missing.string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(test::count_entries(dir.path()), 1u);
}

TEST(MergePdfs, LeavesNoHalfWrittenFileWhenTheSaveFails) {
  test::TempDir dir;
  fs::path big = dir.path() / "big.pdf";
  std::vector<std::string> pages(200, "a page of text");
  test::write_text_pdf(big, pages);
  std::size_t entries = test::count_entries(dir.path());
  {
    // The output holds 400 pages, twice the source, so half the source's size is passed well
    // before the end. The limit counts for writes only, so reading big.pdf still works.
    FileSizeLimit limit(fs::file_size(big) / 2);
    auto merged = merge_pdfs({big, big}, std::nullopt);
    ASSERT_FALSE(merged.has_value());
    EXPECT_EQ(merged.error().message, "Could not save merged PDF: File too large (os error 27)");
  }
  EXPECT_EQ(test::count_entries(dir.path()), entries);
}

}  // namespace
}  // namespace pdf
