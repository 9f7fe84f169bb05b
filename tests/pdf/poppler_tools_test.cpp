/*
 * Checks how the output of the poppler command-line tools is parsed and how the pdftoppm command
 * line is built. Fixed strings cover the edge cases, and one test runs the real pdfimages and
 * pdfinfo on freshly made PDFs to show that the parsers fit actual output.
 */
#include "pdf/poppler_tools.hpp"

#include <gtest/gtest.h>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

// Neither line starts with a page number, so a listing with just this header means no images.
constexpr const char* kHeader =
    "page   num  type   width height color comp bpc  enc interp  object ID x-ppi y-ppi size ratio\n"
    "--------------------------------------------------------------------------------------------\n";

TEST(PdfimagesListing, CountsOnlyRowsThatStartWithAPageNumber) {
  struct Row {
    std::string listing;
    bool image;
  };
  // The first field must fit an unsigned 32-bit number: 4294967295 passes, 4294967296 is one too
  // many. A plus sign is accepted, a minus sign is not, and the last row needs no line break.
  const Row rows[] = {
      {kHeader, false},
      {std::string(kHeader) +
           "   1     0 image     640   480  rgb     3   8  jpeg   no         9  0   144   144 20.1K 2.2%\n",
       true},
      {std::string(kHeader) + "+7 0 image\n", true},
      {std::string(kHeader) + "-1 0 image\n", false},
      {std::string(kHeader) + "4294967296 0 image\n", false},
      {std::string(kHeader) + "4294967295 0 image", true},
      {"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(listing_has_image_row(row.listing), row.image) << row.listing;
}

TEST(PdfimagesListing, ReadsTheRealToolsOutput) {
  test::TempDir dir;
  fs::path image = dir.path() / "photo.png";
  test::write_image(image, 20, 10);
  fs::path pdf = dir.path() / "photo.pdf";
  test::run_program({"img2pdf", "-o", pdf.string(), image.string()});
  fs::path text = dir.path() / "text.pdf";
  test::write_text_pdf(text, {"words"});
  int status = -1;
  EXPECT_TRUE(listing_has_image_row(test::run_program({"pdfimages", "-list", pdf.string()}, &status)));
  EXPECT_EQ(status, 0);
  // A PDF with text but no pictures must give false.
  EXPECT_FALSE(listing_has_image_row(test::run_program({"pdfimages", "-list", text.string()})));
  EXPECT_EQ(page_count_from_pdfinfo(test::run_program({"pdfinfo", text.string()})), 1u);
}

TEST(PdfinfoOutput, ReadsThePagesLine) {
  EXPECT_EQ(page_count_from_pdfinfo("Title: x\n  Pages:          12  \nEncrypted: no\n"), 12u);
  // The label has to begin its line, apart from leading blanks, so a title that contains "Pages:"
  // is not taken for the count.
  EXPECT_EQ(page_count_from_pdfinfo("Title: Pages: 3\n"), std::nullopt);
  // An unreadable count gives nullopt rather than 0.
  EXPECT_EQ(page_count_from_pdfinfo("Pages: many\n"), std::nullopt);
}

TEST(PdftoppmArguments, EndWithThePdfAndThePagePrefix) {
  // Each argument is its own string, so the space in "/out/b pages" needs no quoting.
  EXPECT_EQ(pdftoppm_arguments("-png", "144", "/a/b.pdf", "/out/b pages"),
            (std::vector<std::string>{"-png", "-r", "144", "-scale-to", "1800", "/a/b.pdf", "/out/b pages/Page"}));
}

}  // namespace
}  // namespace pdf
