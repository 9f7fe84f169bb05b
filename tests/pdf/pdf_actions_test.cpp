/*
 * Tests the actions behind text, merge and split, which take a mixed list of paths, pick those
 * they can handle and return a message with the list of outputs. Text and split pass over images,
 * and fail when no PDF is left. Merge is stricter: it wants at least two files, all PDFs or all
 * images.
 */
#include "pdf/pdf_actions.hpp"

#include <gtest/gtest.h>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

// Fails whenever it is called. Passing it to merges that must succeed shows that JPEG and PNG
// files go into a PDF without a conversion.
const PngConverter kNoConverter = [](const fs::path&, const fs::path&) -> core::Expected<void> {
  return core::fail("no converter");
};

TEST(ExtensionTests, IgnoreCaseAndNeedADot) {
  EXPECT_TRUE(is_pdf_path("/a/REPORT.PDF"));
  EXPECT_FALSE(is_pdf_path("/a/pdf"));
  // A name that starts with its only dot has no extension in std::filesystem; it is a hidden file
  // called ".pdf".
  EXPECT_FALSE(is_pdf_path("/a/.pdf"));
  EXPECT_FALSE(is_pdf_path("/a/report.pdf.txt"));
  for (const char* name :
       {"a.png", "a.JPG", "a.jpeg", "a.webp", "a.tif", "a.tiff", "a.bmp", "a.gif", "a.heic", "a.heif", "a.avif"}) {
    EXPECT_TRUE(is_image_path(name)) << name;
  }
  EXPECT_FALSE(is_image_path("a.svg"));
}

class PdfActions : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_text_pdf(three, {"one", "two", "three"});
    test::write_text_pdf(two, {"un", "deux"});
    test::write_image(photo, 60, 40);
    test::write_image(drawing, 30, 30, 4);
  }
  // Has to stay the first member, as the paths below are built from it.
  test::TempDir dir;
  fs::path three = dir.path() / "three.pdf";
  fs::path two = dir.path() / "two.pdf";
  fs::path photo = dir.path() / "photo.jpg";
  fs::path drawing = dir.path() / "drawing.png";
};

TEST_F(PdfActions, TextWritesOneFilePerPdfAndIgnoresImages) {
  auto outcome = text_action({photo.string(), three.string()}, std::nullopt);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(outcome->message, "outcomePdfText");
  EXPECT_EQ(outcome->outputs, std::vector<std::string>{(dir.path() / "three (text).txt").string()});
  EXPECT_EQ(test::read_bytes(dir.path() / "three (text).txt"), "one\ntwo\nthree\n");
  EXPECT_EQ(text_action({photo.string()}, std::nullopt).error().message, "errTextPdf");
}

TEST_F(PdfActions, MergeTakesPdfsOrImagesButNotBoth) {
  auto pdfs = merge_action({two.string(), three.string()}, std::nullopt, kNoConverter);
  ASSERT_TRUE(pdfs.has_value()) << pdfs.error().message;
  EXPECT_EQ(pdfs->message, "outcomeMergedPdfs");
  // The first path in the list names the output: "two" comes before "three" here.
  EXPECT_EQ(pdfs->outputs, std::vector<std::string>{(dir.path() / "two (merged).pdf").string()});

  auto images = merge_action({photo.string(), drawing.string()}, std::nullopt, kNoConverter);
  ASSERT_TRUE(images.has_value()) << images.error().message;
  EXPECT_EQ(images->message, "outcomeImagesToPdf");
  EXPECT_EQ(images->outputs, std::vector<std::string>{(dir.path() / "photo (images).pdf").string()});
  EXPECT_EQ(test::page_texts(images->outputs[0]).size(), 2u);

  // A single PDF, PDFs mixed with an image, and a single image are all refused with the same
  // message.
  for (const std::vector<std::string>& paths : {std::vector<std::string>{three.string()},
                                                std::vector<std::string>{two.string(), three.string(), photo.string()},
                                                std::vector<std::string>{photo.string()}}) {
    EXPECT_EQ(merge_action(paths, std::nullopt, kNoConverter).error().message, "errMergeKinds");
  }
}

TEST_F(PdfActions, SplitReportsEveryPageOfEveryPdf) {
  auto outcome = split_action({three.string(), photo.string(), two.string()}, std::nullopt);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(outcome->message, "outcomePdfPages");
  // Three pages from the first PDF and two from the last; the photo between them adds nothing.
  // Indexes 2 and 3 sit on either side of the change of document, so they check both the order and
  // the separate folders.
  ASSERT_EQ(outcome->outputs.size(), 5u);
  EXPECT_EQ(outcome->outputs[2], (dir.path() / "three pages" / "Page 003.pdf").string());
  EXPECT_EQ(outcome->outputs[3], (dir.path() / "two pages" / "Page 001.pdf").string());
  EXPECT_EQ(split_action({photo.string()}, std::nullopt).error().message, "errSplitPdf");
}

}  // namespace
}  // namespace pdf
