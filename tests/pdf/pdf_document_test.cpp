/*
 * Tests the helpers for reading a PDF: loading with an error that names the file, reading a name
 * object, finding the parent folder, and two ways of looking for images. pdf_has_images() works on
 * a file on disk, while document_has_image_stream() searches a document already open in qpdf.
 */
#include "pdf/pdf_document.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

TEST(LoadPdf, SaysWhichFileCouldNotBeRead) {
  test::TempDir dir;
  fs::path missing = dir.path() / "missing.pdf";
  EXPECT_EQ(load_pdf(missing).error().message,
            "Could not read " + missing.string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(load_pdf(dir.path()).error().message,
            "Could not read " + dir.path().string() + ": Is a directory (os error 21)");
  fs::path text = dir.path() / "notes.pdf";
  std::ofstream(text) << "just words";
  auto garbage = load_pdf(text);
  ASSERT_FALSE(garbage.has_value());
  // The test fixes just the start of the message, because the rest is the PDF parser's own
  // wording.
  EXPECT_TRUE(garbage.error().message.starts_with("Could not read " + text.string() + ": ")) << garbage.error().message;
}

TEST(ResolvePdfName, GivesTheBytesOfANameOrOfAReferencedName) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle name = QPDFObjectHandle::newName("/DeviceRGB");
  // An array that begins with a name is still not a name, so it gives nothing, whether direct or
  // behind a reference.
  QPDFObjectHandle indexed = QPDFObjectHandle::parse("[/Indexed /DeviceRGB 1 <000000ffffff>]");
  EXPECT_EQ(resolve_pdf_name(name), "DeviceRGB");
  EXPECT_EQ(resolve_pdf_name(pdf.makeIndirectObject(name)), "DeviceRGB");
  EXPECT_EQ(resolve_pdf_name(indexed), std::nullopt);
  EXPECT_EQ(resolve_pdf_name(pdf.makeIndirectObject(indexed)), std::nullopt);
  EXPECT_EQ(resolve_pdf_name(QPDFObjectHandle::newString("DeviceRGB")), std::nullopt);
}

TEST(ParentFolder, GivesDotForARoot) {
  EXPECT_EQ(parent_folder("/docs/a.pdf"), fs::path("/docs"));
  // A bare file name has an empty parent, not "."; the dot is kept for "/" and the empty path.
  EXPECT_EQ(parent_folder("a.pdf"), fs::path());
  EXPECT_EQ(parent_folder("/"), fs::path("."));
  EXPECT_EQ(parent_folder(""), fs::path("."));
}

TEST(PdfHasImages, AsksPdfimagesAboutTheImagesOfThePages) {
  test::TempDir dir;
  fs::path text = dir.path() / "text.pdf";
  test::write_text_pdf(text, {"words"});
  EXPECT_EQ(pdf_has_images(text), false);
  fs::path image = dir.path() / "photo.jpg";
  test::write_image(image, 40, 30);
  fs::path with_image = dir.path() / "photo.pdf";
  test::run_program({"img2pdf", "-o", with_image.string(), image.string()});
  EXPECT_EQ(pdf_has_images(with_image), true);
  fs::path missing = dir.path() / "missing.pdf";
  EXPECT_EQ(pdf_has_images(missing).error().message,
            "Could not read " + missing.string() + ": No such file or directory (os error 2)");
}

TEST(DocumentHasImageStream, TakesOnlyASubtypeGivenDirectly) {
  QPDF pdf;
  pdf.emptyPDF();
  EXPECT_FALSE(document_has_image_stream(pdf));
  QPDFObjectHandle stream = pdf.newStream(std::string(3, '\0'));
  // Hanging the stream on the catalog, with no page using it, shows that the search is not limited
  // to what pages draw.
  pdf.getRoot().replaceKey("/Extra", stream);
  // A reference to /Image does not count, although it resolves to the same name. Putting the name
  // in directly below is the one change that turns the answer to true.
  stream.getDict().replaceKey("/Subtype", pdf.makeIndirectObject(QPDFObjectHandle::newName("/Image")));
  EXPECT_FALSE(document_has_image_stream(pdf));
  stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  EXPECT_TRUE(document_has_image_stream(pdf));
}

}  // namespace
}  // namespace pdf
