/*
 * Tests the rendering of PDF pages to image files: the mapping from a target format to the
 * renderer's switch and extensions, the page names and their order, the size, and the failures.
 * Most targets are rendered directly; HEIC and HEIF are rendered to PNG first and then handed to a
 * converter supplied by the caller. The results are checked by opening the images with libvips, so
 * ensure_image_library() runs before the first image is read.
 */
#include "pdf/page_images.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <vips/vips8>

#include "core/image_library.hpp"
#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

// Builds the expected paths in page order with the same page_file_name() that the first test pins
// down, so 3 pages in png become "Page 001.png" to "Page 003.png".
std::vector<fs::path> pages_in(const fs::path& folder, int count, std::string_view extension) {
  std::vector<fs::path> pages;
  for (int i = 1; i <= count; ++i) pages.push_back(folder / page_file_name(i, extension));
  return pages;
}

// Pages 1000 points high and 100 + 10 x n wide, so each page's image has a width of its own.
void write_widening_pdf(const fs::path& path, int count) {
  QPDF pdf;
  pdf.emptyPDF();
  for (int n = 1; n <= count; ++n) {
    QPDFObjectHandle page =
        QPDFObjectHandle::parse(fmt::format("<< /Type /Page /MediaBox [0 0 {} 1000] >>", 100 + 10 * n));
    page.replaceKey("/Contents", pdf.newStream("0 0 m 10 10 l S\n"));
    // The false adds the page at the end, so page n is the one that is 100 + 10 x n points wide.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  QPDFWriter(pdf, path.c_str()).write();
}

TEST(PageImageFormat, MapsTheTargetsInAnyCase) {
  struct Row {
    const char* target;
    const char* format_switch;
    const char* rendered;
    const char* final;
  };
  // The rendered extension differs from the final one just for HEIC and HEIF, whose pages pass
  // through PNG. JPEG always ends as "jpg" and TIFF as "tif", however the target was spelled.
  for (Row row :
       {Row{"png", "-png", "png", "png"}, Row{"JPEG", "-jpeg", "jpg", "jpg"}, Row{"Jpg", "-jpeg", "jpg", "jpg"},
        Row{"tiff", "-tiff", "tif", "tif"}, Row{"TIF", "-tiff", "tif", "tif"}, Row{"HEIC", "-png", "png", "heic"},
        Row{"heif", "-png", "png", "heif"}}) {
    auto format = page_image_format(row.target);
    ASSERT_TRUE(format.has_value()) << row.target;
    EXPECT_EQ(format->format_switch, row.format_switch);
    EXPECT_EQ(format->rendered_extension, row.rendered);
    EXPECT_EQ(format->final_extension, row.final);
  }
  EXPECT_FALSE(page_image_format("webp"));
  EXPECT_FALSE(page_image_format(""));
  EXPECT_EQ(page_file_name(5, "png"), "Page 005.png");
  // Three digits are the least width, not a limit: page 1000 keeps all four.
  EXPECT_EQ(page_file_name(1000, "jpg"), "Page 1000.jpg");
}

// Each pair is the target as a caller may spell it and the extension that the files must end up
// with.
class RenderPdfToImages : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(RenderPdfToImages, NamesThePagesInPageOrderWithALongSideOf1800) {
  auto [target, extension] = GetParam();
  test::TempDir dir;
  fs::path pdf = dir.path() / "three.pdf";
  test::write_text_pdf(pdf, {"one", "two", "three"});
  // Neither "out" nor "three pages" exists yet, so the render has to create both levels.
  fs::path folder = dir.path() / "out" / "three pages";

  auto pages = render_pdf_to_images(pdf, target, folder);
  ASSERT_TRUE(pages.has_value()) << pages.error().message;
  EXPECT_EQ(*pages, pages_in(folder, 3, extension));
  EXPECT_EQ(test::count_entries(folder), 3u);
  core::ensure_image_library();
  for (const fs::path& page : *pages) {
    vips::VImage image = vips::VImage::new_from_file(page.c_str());
    EXPECT_EQ(std::max(image.width(), image.height()), 1800) << page;
  }
  if (std::string_view(extension) == "jpg") {
    // FF D8 are the two bytes every JPEG starts with, so this proves the content and not just the
    // extension.
    EXPECT_TRUE(test::read_bytes(pages->front()).starts_with("\xFF\xD8"));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, RenderPdfToImages,
                         ::testing::Values(std::pair{"png", "png"}, std::pair{"JPEG", "jpg"}, std::pair{"Jpg", "jpg"},
                                           std::pair{"tiff", "tif"}));

TEST(RenderPdfToImagesOrder, KeepsPageOrderPastTheRenderersPadding) {
  test::TempDir dir;
  fs::path pdf = dir.path() / "twelve.pdf";
  // Twelve pages cross from one digit to two, where sorting unpadded numbers as text would put
  // page 10 before page 2.
  write_widening_pdf(pdf, 12);
  auto pages = render_pdf_to_images(pdf, "png", dir.path() / "pages");
  ASSERT_TRUE(pages.has_value()) << pages.error().message;
  ASSERT_EQ(*pages, pages_in(dir.path() / "pages", 12, "png"));
  core::ensure_image_library();
  int last_width = 0;
  for (const fs::path& page : *pages) {
    int width = vips::VImage::new_from_file(page.c_str()).width();
    // At 1800 pixels for 1000 points the widths run from about 198 for page 1 to about 396 for
    // page 12. Widths that rise strictly therefore show that each file holds the page its name
    // gives.
    EXPECT_GT(width, last_width) << page;
    last_width = width;
  }
}

TEST(RenderPdfToImagesFailures, SayWhatWentWrong) {
  test::TempDir dir;
  fs::path pdf = dir.path() / "one.pdf";
  test::write_text_pdf(pdf, {"one"});

  auto webp = render_pdf_to_images(pdf, "WebP", dir.path() / "webp");
  ASSERT_FALSE(webp.has_value());
  EXPECT_EQ(webp.error().message, "Unsupported PDF image format: webp");
  // An unsupported format is turned down before the folder is made. The same holds below for HEIC
  // without a converter.
  EXPECT_FALSE(fs::exists(dir.path() / "webp"));

  auto no_converter = render_pdf_to_images(pdf, "heic", dir.path() / "heic");
  ASSERT_FALSE(no_converter.has_value());
  EXPECT_EQ(no_converter.error().message, "HEIC and HEIF pages need an image converter.");
  EXPECT_FALSE(fs::exists(dir.path() / "heic"));

  fs::path fake = dir.path() / "fake.pdf";
  std::ofstream(fake) << "not a pdf";
  auto broken = render_pdf_to_images(fake, "png", dir.path() / "broken");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message, "PDF page rendering failed.");
  // Here the format was fine and the folder already made when the renderer failed, so the folder
  // stays behind.
  EXPECT_TRUE(fs::is_directory(dir.path() / "broken"));

  std::ofstream(dir.path() / "a file") << "in the way";
  auto blocked = render_pdf_to_images(pdf, "png", dir.path() / "a file" / "pages");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().message, "Not a directory (os error 20)");
}

TEST(RenderPdfToImagesHeic, ConvertsEachPngPageAndRemovesIt) {
  test::TempDir dir;
  fs::path pdf = dir.path() / "two.pdf";
  test::write_text_pdf(pdf, {"one", "two"});
  std::vector<std::string> calls;
  // Notes each call and writes the target file itself, as a real converter would. The log then
  // proves the order of the pages and the extension passed on.
  PageConverter convert = [&](const fs::path& png, const fs::path& target, std::string_view extension) {
    calls.push_back(fmt::format("{} -> {} ({})", png.filename().string(), target.filename().string(), extension));
    std::ofstream(target) << "converted";
    return core::Expected<void>();
  };
  auto pages = render_pdf_to_images(pdf, "HEIC", dir.path() / "pages", convert);
  ASSERT_TRUE(pages.has_value()) << pages.error().message;
  EXPECT_EQ(*pages, pages_in(dir.path() / "pages", 2, "heic"));
  EXPECT_EQ(calls,
            (std::vector<std::string>{"Page 001.png -> Page 001.heic (heic)", "Page 002.png -> Page 002.heic (heic)"}));
  // Two entries for two pages: the PNG files were removed once converted.
  EXPECT_EQ(test::count_entries(dir.path() / "pages"), 2u);

  // A converter that fails stops at the first page and leaves the PNG pages.
  PageConverter refuse = [](const fs::path&, const fs::path&, std::string_view) -> core::Expected<void> {
    return core::fail("Could not write HEIF with ImageMagick.");
  };
  auto failed = render_pdf_to_images(pdf, "heif", dir.path() / "refused", refuse);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "Could not write HEIF with ImageMagick.");
  EXPECT_TRUE(fs::exists(dir.path() / "refused" / "Page 001.png"));
  // The second PNG exists although conversion stopped at the first, so all pages are rendered
  // before any is converted.
  EXPECT_TRUE(fs::exists(dir.path() / "refused" / "Page 002.png"));
}

}  // namespace
}  // namespace pdf
