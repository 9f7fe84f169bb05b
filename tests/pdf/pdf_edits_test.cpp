/*
 * Tests the three edits that write a changed copy of a PDF: a quarter turn, the removal of
 * metadata, and compression. Each test builds a PDF with exact properties, runs the edit and reads
 * the result back with qpdf, Poppler or libvips, so the edit's own code never judges its output.
 * Compression gets the most room: large images must come back as JPEGs with a long side of 1440,
 * images with unusual features must stay byte for byte the same, and a file with nothing to gain
 * must be refused without leaving an output.
 */
#include "pdf/pdf_edits.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <memory>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <random>
#include <vips/vips8>

#include "core/image_library.hpp"
#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

// ----- fixtures

enum class Filter { none, flate, dct };

// Photo-like pixels: smooth gradients with grain, so Flate stores them large and JPEG small.
std::string photo_pixels(int width, int height, int channels) {
  std::string pixels(std::size_t(width) * height * channels, '\0');
  // The fixed seed gives the same grain on every run, so file sizes do not vary between runs.
  std::minstd_rand noise(7);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Channel 0 is a ramp from left to right, and the later channels mix in more of the ramp
        // from top to bottom. The ramps reach 254 at most and the grain adds up to 23, so a value
        // can get to 277; the cap on the next line keeps it from wrapping round to black.
        int value = (x * 255 / width + y * 255 / height * c) / (c + 1) + int(noise() % 24);
        pixels[i++] = char(std::min(value, 255));
      }
    }
  }
  return pixels;
}

std::string deflate(const std::string& data) {
  // compressBound gives the largest size the result can have. compress2 then overwrites length
  // with the real size, and the string is cut down to that. Level 1 is the fastest, which matters
  // for images of many megabytes.
  uLongf length = compressBound(data.size());
  std::string out(length, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()), data.size(), 1);
  out.resize(length);
  return out;
}

std::string jpeg_of(const std::string& pixels, int width, int height, int channels) {
  core::ensure_image_library();
  // libvips does not copy this memory, so the pixels must outlive the image. The cast is there
  // because the call takes a plain pointer.
  vips::VImage image = vips::VImage::new_from_memory(const_cast<char*>(pixels.data()), pixels.size(), width, height,
                                                     channels, VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t size = 0;
  image.write_to_buffer(".jpg", &buffer, &size, vips::VImage::option()->set("Q", 92));
  std::string bytes(static_cast<const char*>(buffer), size);
  // libvips allocated the buffer with GLib, so it must be released with g_free, and not before the
  // bytes are copied into the string.
  g_free(buffer);
  return bytes;
}

// A PDF built page by page: each image gets a page that draws it.
class ImagePdf {
 public:
  ImagePdf() { m_pdf.emptyPDF(); }

  // Returns a handle to the stream inside the document, not a copy. Callers can go on changing its
  // dictionary after the page is made, as the compress cases do, as long as that happens before
  // write().
  QPDFObjectHandle add_image(int width, int height, int channels, Filter filter) {
    std::string pixels = photo_pixels(width, height, channels);
    QPDFObjectHandle image = m_pdf.newStream();
    if (filter == Filter::none) {
      // Null for both the filter and its parameters marks the data as stored raw.
      image.replaceStreamData(pixels, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    } else if (filter == Filter::flate) {
      image.replaceStreamData(deflate(pixels), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    } else {
      image.replaceStreamData(jpeg_of(pixels, width, height, channels), QPDFObjectHandle::newName("/DCTDecode"),
                              QPDFObjectHandle::newNull());
    }
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    // One channel means grey and any other count is labelled RGB, so callers should pass 1 or 3.
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(channels == 1 ? "/DeviceGray" : "/DeviceRGB"));

    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 300 200] >>");
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
    resources.getKey("/XObject").replaceKey("/Im0", image);
    page.replaceKey("/Resources", resources);
    // An image is drawn into a unit square, and this matrix stretches it to 300 x 200, the full
    // page.
    page.replaceKey("/Contents", m_pdf.newStream("q 300 0 0 200 0 0 cm /Im0 Do Q\n"));
    QPDFPageDocumentHelper(m_pdf).addPage(QPDFPageObjectHelper(m_pdf.makeIndirectObject(page)), false);
    return image;
  }

  // New streams and indirect objects must be made by the document that will hold them, so the
  // cases that need more than an image reach it here.
  QPDF& pdf() { return m_pdf; }

  void write(const fs::path& path) {
    QPDFWriter writer(m_pdf, path.c_str());
    // A fixed file ID in place of a generated one keeps the output the same from run to run.
    writer.setStaticID(true);
    // The images keep the filters made here.
    writer.setCompressStreams(false);
    // Together with the line above it, this makes qpdf copy the stream data as it is. Otherwise it
    // could add Flate to the raw streams, and the test would no longer start from the filter it
    // asked for.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
  }

 private:
  QPDF m_pdf;
};

// One image stream as read back from a file. The test name is empty for an image without the tag,
// and a missing filter reads as "null", since qpdf gives a null object for an absent key.
struct StoredImage {
  std::string test_name;  // the fixture's /KeltoTest entry
  long long width = 0;
  long long height = 0;
  std::string filter;  // the unparsed /Filter
  std::string colour_space;
  std::string data;  // as stored
};

// Walks all objects of the file instead of its pages, so an image is listed once however often it
// is drawn, and soft masks are listed too. The order is that of the object numbers, so tests with
// several images tell them apart by tag or width.
std::vector<StoredImage> images_in(const fs::path& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  std::vector<StoredImage> images;
  for (QPDFObjectHandle& object : pdf.getAllObjects()) {
    if (!object.isStream() || !object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) continue;
    QPDFObjectHandle dict = object.getDict();
    // The raw data is taken before any filter is undone, which is what allows a byte by byte
    // comparison of the stored images.
    std::shared_ptr<Buffer> data = object.getRawStreamData();
    // getIntValue follows references, so a width stored as a separate object reads the same as a
    // direct one.
    images.push_back({dict.getKey("/KeltoTest").isString() ? dict.getKey("/KeltoTest").getStringValue() : "",
                      dict.getKey("/Width").getIntValue(), dict.getKey("/Height").getIntValue(),
                      dict.getKey("/Filter").unparse(), dict.getKey("/ColorSpace").unparse(),
                      std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize())});
  }
  return images;
}

// The image reads from the caller's bytes without copying them, so the string must live as long as
// the image.
vips::VImage decoded_jpeg(const std::string& bytes) {
  return vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
}

// ----- rotate

// The rotation each page shows, as Poppler (our renderer) reads it.
std::vector<int> shown_rotations(const fs::path& path) {
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
  std::vector<int> rotations;
  // A file that Poppler cannot open gives a null document and so an empty list, which then fails
  // the comparison in the test.
  for (int i = 0; document && i < document->pages(); ++i) {
    std::unique_ptr<poppler::page> page(document->create_page(i));
    // Poppler knows just these four positions, so an angle such as 45 shows up here as one of
    // them.
    switch (page->orientation()) {
      case poppler::page::portrait:
        rotations.push_back(0);
        break;
      case poppler::page::landscape:
        rotations.push_back(90);
        break;
      case poppler::page::upside_down:
        rotations.push_back(180);
        break;
      case poppler::page::seascape:
        rotations.push_back(270);
        break;
    }
  }
  return rotations;
}

std::vector<std::string> own_rotate_entries(const fs::path& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  std::vector<std::string> entries;
  // Reads the entry in the page's own dictionary and nothing inherited. A page without one gives
  // "null", so a test can tell a written value from one that comes from a parent node.
  for (QPDFObjectHandle page : pdf.getAllPages()) entries.push_back(page.getKey("/Rotate").unparse());
  return entries;
}

// Pages whose own /Rotate is each of `own` ("" for none) under a node with /Rotate 180, and one
// page more under a node with /Rotate 90 and no entry of its own.
void write_rotation_pdf(const fs::path& path, const std::vector<std::string>& own) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle root_node = pdf.getRoot().getKey("/Pages");
  // The page size is set once on the root node and reaches all pages by inheritance.
  root_node.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 300 200]"));
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  // Adds a middle node with its own /Rotate between the root and the pages. The links must agree
  // both ways, /Kids downward and /Parent upward, because the rotation is found by climbing
  // through /Parent.
  auto add_node = [&](const char* rotate, std::vector<std::string> pages) {
    QPDFObjectHandle node = pdf.makeIndirectObject(
        QPDFObjectHandle::parse(fmt::format("<< /Type /Pages /Rotate {} /Count {} >>", rotate, pages.size())));
    node.replaceKey("/Parent", root_node);
    QPDFObjectHandle node_kids = QPDFObjectHandle::newArray();
    for (const std::string& entry : pages) {
      QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
          entry.empty() ? "<< /Type /Page >>" : fmt::format("<< /Type /Page /Rotate {} >>", entry)));
      page.replaceKey("/Parent", node);
      page.replaceKey("/Contents", pdf.newStream("0 0 m 300 200 l S\n"));
      node_kids.appendItem(page);
    }
    node.replaceKey("/Kids", node_kids);
    kids.appendItem(node);
  };
  add_node("180", own);
  add_node("90", {""});
  root_node.replaceKey("/Kids", kids);
  // The count on the root covers all pages below it, not its two direct children. With five
  // entries the nodes count 5 and 1, and the root 6.
  root_node.replaceKey("/Count", QPDFObjectHandle::newInteger(int(own.size()) + 1));
  QPDFWriter writer(pdf, path.c_str());
  writer.setStaticID(true);
  writer.write();
}

TEST(RotatePdf, TurnsWhatEveryPageShowsByAQuarter) {
  test::TempDir dir;
  fs::path source = dir.path() / "turn.pdf";
  // none (inherits 180), 270, -90, 45 (which Poppler shows upright), a real 90.0 (passed over:
  // inherits 180); the last page inherits 90 from another node.
  write_rotation_pdf(source, {"", "270", "-90", "45", "90.0"});
  // Checks the fixture itself first: if Poppler read the source differently, the results below
  // would prove nothing.
  ASSERT_EQ(shown_rotations(source), (std::vector<int>{180, 270, 270, 0, 180, 90}));

  auto rotated = rotate_pdf(source, std::nullopt);
  ASSERT_TRUE(rotated.has_value()) << rotated.error().message;
  EXPECT_EQ(*rotated, dir.path() / "turn (rotated).pdf");
  // Each page gets an entry of its own: 180 + 90 = 270, 270 + 90 wraps to 0, -90 + 90 = 0, 45 + 90
  // = 135, the ignored 90.0 falls back to the inherited 180 and gives 270, and 90 + 90 = 180.
  EXPECT_EQ(own_rotate_entries(*rotated), (std::vector<std::string>{"270", "0", "0", "135", "270", "180"}));
  // The fourth page still shows as 0, because Poppler treats 135 as upright just as it did 45.
  EXPECT_EQ(shown_rotations(*rotated), (std::vector<int>{270, 0, 0, 0, 270, 180}));
}

TEST(RotatePdf, TurnsPagesThatInheritFromSeveralLevels) {
  test::TempDir dir;
  fs::path source = dir.path() / "inherited.pdf";
  test::write_inherited_pdf(source, "page");
  std::vector<int> before = shown_rotations(source);
  auto rotated = rotate_pdf(source, dir.path() / "out");
  ASSERT_TRUE(rotated.has_value()) << rotated.error().message;
  EXPECT_EQ(*rotated, dir.path() / "out" / "inherited (rotated).pdf");
  std::vector<int> after = shown_rotations(*rotated);
  ASSERT_EQ(after.size(), before.size());
  // The expected angle comes from what Poppler showed before, so the test needs no knowledge of
  // how the fixture nests its nodes.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], (before[i] + 90) % 360) << "page " << i + 1;
  EXPECT_EQ(test::page_texts(*rotated), test::page_texts(source));
}

TEST(QuarterTurn, KeepsTheResultWithinATurn) {
  EXPECT_EQ(quarter_turn_from(0), 90);
  EXPECT_EQ(quarter_turn_from(270), 0);
  EXPECT_EQ(quarter_turn_from(-90), 0);
  // -450 + 90 is -360, which is a full turn and so 0. Likewise 720 + 90 = 810 comes down to 90.
  EXPECT_EQ(quarter_turn_from(-450), 0);
  // An angle that is no multiple of 90 is carried along, not rounded.
  EXPECT_EQ(quarter_turn_from(45), 135);
  EXPECT_EQ(quarter_turn_from(720), 90);
}

TEST(PdfEdits, AFileThatIsNotAPdfFailsAndWritesNothing) {
  test::TempDir dir;
  fs::path source = dir.path() / "fake.pdf";
  std::ofstream(source) << "not a pdf at all";
  // The three edits share one signature, so one loop can call them all. An edit added here needs
  // the same parameters and result.
  for (auto edit : {rotate_pdf, strip_pdf_metadata, compress_pdf}) {
    auto result = edit(source, std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message.starts_with("Could not read " + source.string() + ": "))
        << result.error().message;
  }
  // The one entry is the source, so none of the failed edits left an output behind.
  EXPECT_EQ(test::count_entries(dir.path()), 1u);
}

// ----- strip metadata

TEST(StripPdfMetadata, RemovesTheDocumentInformationAndTheCatalogMetadata) {
  test::TempDir dir;
  fs::path source = dir.path() / "three.pdf";
  test::write_text_pdf(source, {"one", "two", "three"});
  fs::path tagged = dir.path() / "tagged.pdf";
  {
    QPDF pdf;
    pdf.processFile(source.c_str());
    pdf.getTrailer().replaceKey(
        "/Info",
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Author (Secret Author) /Title (Secret Title) >>")));
    QPDFObjectHandle xmp = pdf.newStream("<x:xmpmeta>SecretXmp</x:xmpmeta>");
    xmp.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    xmp.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    pdf.getRoot().replaceKey("/Metadata", xmp);
    QPDFWriter writer(pdf, tagged.c_str());
    // Without compression the XMP text stands in the file as plain bytes. The search for it below
    // proves this, as a later search that finds nothing would otherwise mean little.
    writer.setCompressStreams(false);
    writer.write();
  }
  ASSERT_NE(test::read_bytes(tagged).find("SecretXmp"), std::string::npos);

  auto cleaned = strip_pdf_metadata(tagged, std::nullopt);
  ASSERT_TRUE(cleaned.has_value()) << cleaned.error().message;
  EXPECT_EQ(*cleaned, dir.path() / "tagged (clean).pdf");
  QPDF result;
  result.processFile(cleaned->c_str());
  EXPECT_FALSE(result.getTrailer().hasKey("/Info"));
  EXPECT_FALSE(result.getRoot().hasKey("/Metadata"));
  EXPECT_EQ(test::page_texts(*cleaned), (std::vector<std::string>{"one", "two", "three"}));
  std::string bytes = test::read_bytes(*cleaned);
  // Searching the raw bytes also catches text left in an object that nothing refers to any more.
  // It cannot see into compressed streams, which is why the keys are checked as well.
  EXPECT_EQ(bytes.find("Secret"), std::string::npos);

  // A PDF with neither is still written, under the next free name when taken.
  auto plain = strip_pdf_metadata(source, std::nullopt);
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  EXPECT_EQ(*plain, dir.path() / "three (clean).pdf");
  auto again = strip_pdf_metadata(source, std::nullopt);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(*again, dir.path() / "three (clean) 2.pdf");
}

// ----- compress

TEST(CompressPdf, ShrinksALargePhotoToAJpegWithin1440AndRefusesToGoAgain) {
  test::TempDir dir;
  fs::path source = dir.path() / "big.pdf";
  ImagePdf fixture;
  // The long side goes from 3000 to 1440, a factor of 0.48, so the height of 2000 becomes 960.
  fixture.add_image(3000, 2000, 3, Filter::flate);
  fixture.write(source);

  auto compressed = compress_pdf(source, std::nullopt);
  ASSERT_TRUE(compressed.has_value()) << compressed.error().message;
  EXPECT_EQ(*compressed, dir.path() / "big (compressed).pdf");
  EXPECT_LT(fs::file_size(*compressed), fs::file_size(source));
  std::vector<StoredImage> images = images_in(*compressed);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 1440);
  EXPECT_EQ(images[0].height, 960);
  EXPECT_EQ(images[0].filter, "/DCTDecode");
  EXPECT_EQ(images[0].colour_space, "/DeviceRGB");
  vips::VImage jpeg = decoded_jpeg(images[0].data);
  EXPECT_EQ(jpeg.width(), 1440);
  EXPECT_EQ(jpeg.height(), 960);
  EXPECT_EQ(jpeg.bands(), 3);

  // The image now measures exactly 1440 and is a JPEG already, so a second pass has nothing to
  // gain and must fail rather than write a copy.
  auto again = compress_pdf(*compressed, std::nullopt);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message, "This PDF is already optimized.");
  // The source and the first result: the refused run left nothing.
  EXPECT_EQ(test::count_entries(dir.path()), 2u);
}

TEST(CompressPdf, ShrinksAGreyJpegAndKeepsItGrey) {
  test::TempDir dir;
  fs::path source = dir.path() / "scan.pdf";
  ImagePdf fixture;
  // An upright image, so the limit applies to the height: 3000 becomes 1440 and 2000 becomes 960.
  // It also starts as a JPEG, which must be decoded before it can be scaled.
  fixture.add_image(2000, 3000, 1, Filter::dct);
  fixture.write(source);

  auto compressed = compress_pdf(source, dir.path() / "out");
  ASSERT_TRUE(compressed.has_value()) << compressed.error().message;
  EXPECT_EQ(*compressed, dir.path() / "out" / "scan (compressed).pdf");
  std::vector<StoredImage> images = images_in(*compressed);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 960);
  EXPECT_EQ(images[0].height, 1440);
  EXPECT_EQ(images[0].colour_space, "/DeviceGray");
  // The JPEG's own band count has to match /DeviceGray. A three-band JPEG under a grey colour
  // space would contradict its dictionary.
  EXPECT_EQ(decoded_jpeg(images[0].data).bands(), 1);
}

TEST(CompressPdf, ShrinksEveryLargeImageOfAManyImageDocument) {
  test::TempDir dir;
  fs::path source = dir.path() / "album.pdf";
  ImagePdf fixture;
  // The widths 1500 to 1550 are all above the limit. Odd numbers are RGB and even ones grey, and
  // numbers 0 and 3 are JPEGs while the rest use Flate, so both colour spaces occur with both
  // filters.
  for (int i = 0; i < 6; ++i)
    fixture.add_image(1500 + 10 * i, 1000, i % 2 ? 3 : 1, i % 3 ? Filter::flate : Filter::dct);
  fixture.add_image(800, 600, 3, Filter::flate);
  fixture.write(source);
  auto compressed = compress_pdf(source, std::nullopt);
  ASSERT_TRUE(compressed.has_value()) << compressed.error().message;
  std::vector<StoredImage> images = images_in(*compressed);
  ASSERT_EQ(images.size(), 7u);
  int shrunk = 0;
  for (const StoredImage& image : images) {
    // The 800 x 600 image is below the limit and is known by its width. It has to keep its Flate
    // data, even though the document around it is rewritten.
    if (image.width == 800) {
      EXPECT_EQ(image.filter, "/FlateDecode");
      continue;
    }
    ++shrunk;
    EXPECT_EQ(image.width, 1440);
    EXPECT_EQ(image.filter, "/DCTDecode");
    vips::VImage jpeg = decoded_jpeg(image.data);
    EXPECT_EQ(jpeg.width(), 1440);
    // The scaled heights differ, from 960 for a width of 1500 to about 929 for 1550, so the JPEG
    // is compared with the height in its dictionary instead of a fixed number.
    EXPECT_EQ(jpeg.height(), image.height);
  }
  EXPECT_EQ(shrunk, 6);
}

TEST(CompressPdf, CompressesUnfilteredStreamsWhenThatSaves) {
  test::TempDir dir;
  fs::path source = dir.path() / "plain.pdf";
  std::string content = "BT /F1 10 Tf 20 780 Td 12 TL\n";
  // Each ' operator moves down by the leading of 12 and then shows its text. Sixty lines from 780
  // end at 60, so all of them stay on the page and can be compared as text.
  for (int i = 0; i < 60; ++i) content += fmt::format("(Line of text number {}) '\n", i);
  content += "ET\n";
  {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
        "/BaseFont /Helvetica >> >> >> >>");
    page.replaceKey("/Contents", pdf.newStream(content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf, source.c_str());
    // Leaves the content stream without a filter, which is the saving that compress has to find in
    // a document without images.
    writer.setCompressStreams(false);
    writer.write();
  }
  auto compressed = compress_pdf(source, std::nullopt);
  ASSERT_TRUE(compressed.has_value()) << compressed.error().message;
  EXPECT_LT(fs::file_size(*compressed), fs::file_size(source));
  EXPECT_EQ(test::page_texts(*compressed), test::page_texts(source));
  QPDF result;
  result.processFile(compressed->c_str());
  QPDFObjectHandle page = result.getAllPages().at(0);
  EXPECT_EQ(page.getKey("/Contents").getDict().getKey("/Filter").unparse(), "/FlateDecode");
}

TEST(CompressPdf, AFileWithOnlySmallImagesIsAlreadyOptimized) {
  test::TempDir dir;
  fs::path source = dir.path() / "small.pdf";
  ImagePdf fixture;
  // A long side of exactly 1440 is not too large, whether it is the width here or the height in
  // the next image. Both streams have a filter already, so there is nothing else to save.
  fixture.add_image(1440, 900, 3, Filter::flate);
  fixture.add_image(600, 1440, 1, Filter::dct);
  fixture.write(source);
  auto compressed = compress_pdf(source, std::nullopt);
  ASSERT_FALSE(compressed.has_value());
  EXPECT_EQ(compressed.error().message, "This PDF is already optimized.");
  EXPECT_EQ(test::count_entries(dir.path()), 1u);
}

// Each row makes one large image that compress must leave as it is, beside one that it shrinks.
struct Untouched {
  const char* name;
  // Adds the image to be left alone and must tag it "kept" through /KeltoTest, since the test
  // finds it by that tag.
  std::function<void(ImagePdf&)> make;
};

class CompressLeavesAlone : public ::testing::TestWithParam<Untouched> {};

TEST_P(CompressLeavesAlone, KeepsTheImageAsItWas) {
  test::TempDir dir;
  fs::path source = dir.path() / "mixed.pdf";
  ImagePdf fixture;
  // This ordinary image gives compress something to shrink. Without it the run would end as
  // already optimized and there would be no output to compare.
  fixture.add_image(1500, 1000, 1, Filter::flate);
  GetParam().make(fixture);
  fixture.write(source);
  std::vector<StoredImage> before = images_in(source);

  auto compressed = compress_pdf(source, std::nullopt);
  ASSERT_TRUE(compressed.has_value()) << compressed.error().message;
  std::vector<StoredImage> after = images_in(*compressed);
  auto find = [](const std::vector<StoredImage>& images, const std::string& name) {
    for (const StoredImage& image : images) {
      if (image.test_name == name) return image;
    }
    // ADD_FAILURE records the failure and goes on, which suits a lambda that returns a value; FAIL
    // would return from it with nothing. The empty image returned next keeps the caller running.
    ADD_FAILURE() << "no image " << name;
    return StoredImage{};
  };
  StoredImage kept = find(after, "kept");
  StoredImage original = find(before, "kept");
  EXPECT_EQ(kept.width, original.width);
  EXPECT_EQ(kept.filter, original.filter);
  // Compares inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch, and
  // these can be megabytes of binary data.
  EXPECT_TRUE(kept.data == original.data);
  EXPECT_EQ(find(after, "").filter, "/DCTDecode");  // the other one was shrunk
}

// At 1500 x 1000 the image is over the limit and would be shrunk as it stands. Whatever a case
// changes afterwards is therefore the reason it is left alone.
QPDFObjectHandle big_image(ImagePdf& pdf, int channels = 3, Filter filter = Filter::flate) {
  QPDFObjectHandle image = pdf.add_image(1500, 1000, channels, filter);
  image.getDict().replaceKey("/KeltoTest", QPDFObjectHandle::newString("kept"));
  return image;
}

// The handle is passed by value but still refers to the same stream, so the change lands in the
// document. The value is written in PDF syntax, such as "[1 0 1 0 1 0]".
void set(QPDFObjectHandle image, const char* key, const char* value) {
  image.getDict().replaceKey(key, QPDFObjectHandle::parse(value));
}

// Each row names one feature that rules an image out. The name becomes part of the test's name, so
// it may hold letters and digits but no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Images, CompressLeavesAlone,
    ::testing::Values(Untouched{"SoftMask",
                                [](ImagePdf& pdf) {
                                  QPDFObjectHandle image = big_image(pdf);
                                  // add_image also gives the mask a page of its own, which does no
                                  // harm. The mask has no tag, so the search for "kept" passes
                                  // over it.
                                  image.getDict().replaceKey("/SMask", pdf.add_image(20, 20, 1, Filter::flate));
                                }},
                      Untouched{"Mask", [](ImagePdf& pdf) { set(big_image(pdf), "/Mask", "[0 10 0 10 0 10]"); }},
                      Untouched{"Alternates", [](ImagePdf& pdf) { set(big_image(pdf), "/Alternates", "[]"); }},
                      Untouched{"ImageMask", [](ImagePdf& pdf) { set(big_image(pdf, 1), "/ImageMask", "true"); }},
                      Untouched{"DecodeArray", [](ImagePdf& pdf) { set(big_image(pdf), "/Decode", "[1 0 1 0 1 0]"); }},
                      Untouched{"IccBased",
                                [](ImagePdf& pdf) {
                                  QPDFObjectHandle profile = pdf.pdf().newStream("not read");
                                  profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
                                  QPDFObjectHandle space = QPDFObjectHandle::parse("[/ICCBased]");
                                  // The profile is appended as an object because text parsed on
                                  // its own cannot refer to a stream in the document.
                                  space.appendItem(profile);
                                  big_image(pdf).getDict().replaceKey("/ColorSpace", space);
                                }},
                      Untouched{"Indexed",
                                [](ImagePdf& pdf) {
                                  set(big_image(pdf, 1), "/ColorSpace", "[/Indexed /DeviceRGB 1 <000000FFFFFF>]");
                                }},
                      Untouched{"OneBit", [](ImagePdf& pdf) { set(big_image(pdf, 1), "/BitsPerComponent", "1"); }},
                      Untouched{"TwoFilters",
                                [](ImagePdf& pdf) {
                                  QPDFObjectHandle image = big_image(pdf);
                                  std::shared_ptr<Buffer> data = image.getRawStreamData();
                                  // Takes the data that is already deflated and deflates it again,
                                  // so the two filters in the list are true to the bytes and the
                                  // image can still be decoded.
                                  std::string twice = deflate(
                                      std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
                                  image.replaceStreamData(twice, QPDFObjectHandle::parse("[/FlateDecode /FlateDecode]"),
                                                          QPDFObjectHandle::newNull());
                                }},
                      Untouched{"WiderThan20000",
                                [](ImagePdf& pdf) {
                                  // The image is 4 pixels high, so it holds about 240 kB of
                                  // pixels. Its width is what sets it apart, not the amount of
                                  // data.
                                  QPDFObjectHandle image = pdf.add_image(20'001, 4, 3, Filter::flate);
                                  image.getDict().replaceKey("/KeltoTest", QPDFObjectHandle::newString("kept"));
                                }},
                      Untouched{"WidthByReference",
                                [](ImagePdf& pdf) {
                                  QPDFObjectHandle image = big_image(pdf);
                                  // The width is still 1500, but the dictionary now holds a
                                  // reference to it. The image must be left alone for the way the
                                  // number is stored, not for its value.
                                  image.getDict().replaceKey(
                                      "/Width", pdf.pdf().makeIndirectObject(QPDFObjectHandle::newInteger(1500)));
                                }},
                      Untouched{"MorePixelDataThanItsSize",
                                [](ImagePdf& pdf) {
                                  // Declared 1500 x 500: the data inflates to twice what the image holds.
                                  set(big_image(pdf), "/Height", "500");
                                }},
                      Untouched{"PixelsBeyondTheDecodeCap",
                                [](ImagePdf& pdf) {
                                  // 15000 x 15000 RGB would take 675 MB: never inflated, whatever the data.
                                  QPDFObjectHandle image = big_image(pdf);
                                  set(image, "/Width", "15000");
                                  set(image, "/Height", "15000");
                                }}),
    [](const ::testing::TestParamInfo<Untouched>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pdf
