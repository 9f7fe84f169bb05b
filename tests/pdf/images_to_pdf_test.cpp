/*
 * Checks images_to_pdf by writing small images, converting them and reopening the result with QPDF
 * to compare page boxes, drawing operators and image streams. Pages are laid out at 300 dpi, so a
 * pixel is 72 / 300 = 0.24 points, and the expected sizes follow from that. The parameterised PNG
 * tests go further: they run the qpdf and pdftocairo programs, which must be installed, and
 * compare the rendered page with the source pixel by pixel. The remaining tests cover failures:
 * what the error says, whether the fallback converter is asked, and that no PDF is left behind.
 */
#include "pdf/images_to_pdf.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <sstream>
#include <vips/vips8>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

// Stands in where the fallback must not be needed: a call fails the test, and the returned error
// lets images_to_pdf carry on to a normal result.
const PngConverter kNoConverter = [](const fs::path& source, const fs::path&) -> core::Expected<void> {
  ADD_FAILURE() << "the converter was asked for " << source;
  return core::fail("unexpected");
};

// The image is a handle into the QPDF document it was read from, so that document has to stay
// alive while the facts are used.
struct PageFacts {
  std::vector<double> media_box;
  std::string content;
  QPDFObjectHandle image;
};

// getNumericValue takes integers and reals alike, so a box compares equal whether a side is
// written as 720 or 720.0.
std::vector<double> numbers(QPDFObjectHandle array) {
  std::vector<double> values;
  for (QPDFObjectHandle item : array.aitems()) values.push_back(item.getNumericValue());
  return values;
}

// Besides collecting the facts, this checks on each page that the trim and crop boxes equal the
// media box, so every test that calls it covers that too. It expects the image under the name /Im1
// in the page's resources.
std::vector<PageFacts> page_facts(QPDF& document) {
  std::vector<PageFacts> facts;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
    QPDFObjectHandle dict = page.getObjectHandle();
    EXPECT_EQ(numbers(dict.getKey("/TrimBox")), numbers(dict.getKey("/MediaBox")));
    EXPECT_EQ(numbers(dict.getKey("/CropBox")), numbers(dict.getKey("/MediaBox")));
    // The generalized level undoes general-purpose filters such as Flate, so the operators can be
    // compared as plain text.
    auto content = dict.getKey("/Contents").getStreamData(qpdf_dl_generalized);
    facts.push_back({numbers(dict.getKey("/MediaBox")),
                     std::string(reinterpret_cast<const char*>(content->getBuffer()), content->getSize()),
                     dict.getKey("/Resources").getKey("/XObject").getKey("/Im1")});
  }
  return facts;
}

TEST(ImagesToPdf, APhotoFillsAPageOfItsSizeAtThreeHundredDpi) {
  test::TempDir dir;
  fs::path photo = dir.path() / "photo.jpg";
  test::write_image(photo, 3000, 2000);
  auto pdf = images_to_pdf({photo}, std::nullopt, kNoConverter);
  ASSERT_TRUE(pdf.has_value()) << pdf.error().message;
  EXPECT_EQ(*pdf, dir.path() / "photo (images).pdf");

  QPDF document;
  document.processFile(pdf->c_str());
  EXPECT_EQ(document.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Kelto images");
  auto pages = page_facts(document);
  ASSERT_EQ(pages.size(), 1u);
  // 3000 x 0.24 = 720 and 2000 x 0.24 = 480 points.
  EXPECT_EQ(pages[0].media_box, (std::vector<double>{0, 0, 720, 480}));
  // PDF draws an image into a unit square, so the matrix has to scale it by the page's width and
  // height to fill the page.
  EXPECT_EQ(pages[0].content, "q 720 0 0 480 0 0 cm /Im1 Do Q\n");
  // The JPEG data is carried over as it is.
  QPDFObjectHandle image = pages[0].image;
  EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
  auto raw = image.getRawStreamData();
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()) == test::read_bytes(photo));

  // The first PDF still exists, so a second run must pick a numbered name and not overwrite it.
  EXPECT_EQ(images_to_pdf({photo}, std::nullopt, kNoConverter).value(), dir.path() / "photo (images) 2.pdf");
}

TEST(ImagesToPdf, PagesFollowTheListWithTheirOwnSizes) {
  test::TempDir dir;
  fs::path wide = dir.path() / "wide.png";
  fs::path tiny = dir.path() / "tiny.png";
  fs::path tall = dir.path() / "tall.webp";
  test::write_image(wide, 600, 300);
  test::write_image(tiny, 5, 5);
  test::write_image(tall, 300, 900);
  // The test does not create the output folder itself. The file name comes from the first image in
  // the list, whatever the others are called.
  auto pdf = images_to_pdf({wide, tiny, tall}, dir.path() / "out", kNoConverter);
  ASSERT_TRUE(pdf.has_value()) << pdf.error().message;
  EXPECT_EQ(*pdf, dir.path() / "out" / "wide (images).pdf");

  QPDF document;
  document.processFile(pdf->c_str());
  auto pages = page_facts(document);
  ASSERT_EQ(pages.size(), 3u);
  // 600 x 0.24 = 144 and 300 x 0.24 = 72 points.
  EXPECT_EQ(pages[0].media_box, (std::vector<double>{0, 0, 144, 72}));
  // Below 12 pixels a side the page keeps its 1 mm minimum and the image sits in its corner.
  EXPECT_NEAR(pages[1].media_box[2], 2.835, 0.001);
  // 5 x 0.24 = 1.2 points, so the image keeps its 300 dpi size and is not stretched to the page's
  // 72 / 25.4 = 2.835 points.
  EXPECT_EQ(pages[1].content, "q 1.2 0 0 1.2 0 0 cm /Im1 Do Q\n");
  // 300 x 0.24 = 72 and 900 x 0.24 = 216: a tall image gets a tall page and is not turned.
  EXPECT_EQ(pages[2].media_box, (std::vector<double>{0, 0, 72, 216}));
  EXPECT_TRUE(pages[0].image.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
}

TEST(ImagesToPdf, KeepsAlphaDepthAndPixels) {
  test::TempDir dir;
  fs::path rgba = dir.path() / "rgba.png";
  fs::path deep = dir.path() / "deep.png";
  fs::path rgb = dir.path() / "rgb.png";
  test::write_image(rgba, 30, 20, 4);
  test::write_image(deep, 30, 20, 1, 16);
  test::write_image(rgb, 30, 20, 3);
  auto pdf = images_to_pdf({rgba, deep, rgb}, std::nullopt, kNoConverter);
  ASSERT_TRUE(pdf.has_value()) << pdf.error().message;

  QPDF document;
  document.processFile(pdf->c_str());
  auto pages = page_facts(document);
  // A PDF image has no alpha channel of its own: transparency lives in a separate grey stream, and
  // the colours stay three-channel RGB.
  QPDFObjectHandle mask = pages[0].image.getDict().getKey("/SMask");
  ASSERT_TRUE(mask.isStream());
  EXPECT_TRUE(mask.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceGray"));
  EXPECT_TRUE(pages[0].image.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceRGB"));
  EXPECT_EQ(pages[1].image.getDict().getKey("/BitsPerComponent").getIntValueAsInt(), 16);
  EXPECT_TRUE(pages[1].image.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceGray"));

  // The samples are the source's pixels, losslessly.
  auto samples = pages[2].image.getStreamData(qpdf_dl_generalized);
  vips::VImage source = vips::VImage::new_from_file(rgb.c_str());
  std::size_t size = 0;
  void* pixels = source.write_to_memory(&size);
  EXPECT_EQ(std::string(static_cast<const char*>(pixels), size),
            std::string(reinterpret_cast<const char*>(samples->getBuffer()), samples->getSize()));
  // write_to_memory hands its buffer to the caller, so it is released with g_free once the
  // comparison has copied it.
  g_free(pixels);
}

TEST(ImagesToPdf, ReadsImagesByTheirContent) {
  test::TempDir dir;
  fs::path disguised = dir.path() / "really a png.jpg";
  test::write_image(dir.path() / "made.png", 40, 40);
  // Written under a .png name first and renamed afterwards, so that the content is PNG while the
  // extension says JPEG.
  fs::rename(dir.path() / "made.png", disguised);
  // Confirms the premise: a PNG file carries these letters in bytes 1 to 3, after one leading
  // byte.
  ASSERT_EQ(test::read_bytes(disguised).substr(1, 3), "PNG");
  auto pdf = images_to_pdf({disguised}, std::nullopt, kNoConverter);
  ASSERT_TRUE(pdf.has_value()) << pdf.error().message;
}

TEST(ImagesToPdf, HandsUndecodableImagesToTheConverter) {
  test::TempDir dir;
  test::TempDir temp;
  // Points temporary files at a folder of their own, where the test can see that the intermediate
  // PNG was placed and later removed.
  setenv("TMPDIR", temp.path().c_str(), 1);
  fs::path heic = dir.path() / "phone.heic";
  std::ofstream(heic) << "not an image the decoders know";

  auto refused = images_to_pdf({heic}, std::nullopt, [](const fs::path&, const fs::path&) -> core::Expected<void> {
    return core::fail("HEIC needs ImageMagick.");
  });
  ASSERT_FALSE(refused.has_value());
  // The message joins two causes: the decoder's reason inside the brackets, then the converter's
  // own error after them. The reason's wording is left open.
  EXPECT_TRUE(refused.error().message.starts_with("Could not decode " + heic.string() + " ("))
      << refused.error().message;
  EXPECT_TRUE(refused.error().message.ends_with("). HEIC needs ImageMagick.")) << refused.error().message;
  // The one entry is the source itself, so the refused conversion left no PDF beside it.
  EXPECT_EQ(test::count_entries(dir.path()), 1u);

  fs::path asked;
  // The converter's contract: it receives the source and the path at which to leave a PNG, and
  // success means that the PNG is there to be read.
  auto converted = images_to_pdf({heic}, std::nullopt, [&](const fs::path& source, const fs::path& png) {
    asked = png;
    EXPECT_EQ(source, heic);
    test::write_image(png, 12, 12);
    return core::Expected<void>{};
  });
  ASSERT_TRUE(converted.has_value()) << converted.error().message;
  EXPECT_EQ(asked.parent_path(), temp.path());
  EXPECT_TRUE(asked.filename().string().starts_with("kelto-pdf-image-"));
  EXPECT_EQ(test::count_entries(temp.path()), 0u) << "the temporary PNG is removed";
  unsetenv("TMPDIR");
}

// How a PNG of a kind is written, and what its page's image must be.
struct PngKind {
  // Also becomes the suffix of the test's name, so it must be unique and made of letters, digits
  // and underscores.
  const char* name;
  int bands;             // of the drawn image: 1 grey, 3 RGB, 4 RGBA
  int bit_depth;         // as written
  bool palette = false;  // quantised to a palette
  bool interlace = false;
  bool passes = true;  // carried over compressed, with the PNG predictors
  // For a palette image carried over, this is the base space inside the /Indexed array, not the
  // outer one.
  const char* colour_space = "/DeviceRGB";
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures in place of
// the struct's raw bytes.
void PrintTo(const PngKind& kind, std::ostream* out) { *out << kind.name; }

class PngKinds : public testing::TestWithParam<PngKind> {};

// Busy content, so that the encoder picks different row filters: stripes, a gradient and a
// pattern that changes from pixel to pixel. RGBA images are opaque, so a page shows their colours.
vips::VImage drawn_image(const PngKind& kind, int width, int height) {
  // xyz yields a two-band image holding each pixel's own coordinates: band 0 is x and band 1 is y.
  vips::VImage x = vips::VImage::xyz(width, height)[0];
  vips::VImage y = vips::VImage::xyz(width, height)[1];
  // Runs from 0 at the left edge to 255 at x = width - 1, so the width must be greater than 1.
  vips::VImage red = x * 255 / (width - 1);
  vips::VImage green = ((x * 7 + y * 13) % 256);
  vips::VImage blue = (y / 4 % 2) * 200 + 30;
  vips::VImage image = kind.bands == 1 ? (red + green) / 2 : vips::VImage::bandjoin({red, green, blue});
  if (kind.bands == 4) image = image.bandjoin(vips::VImage::black(width, height) + 255);
  // The arithmetic above widens the sample type, so the result is brought back to 8 bits, with
  // values beyond 255 clipped.
  image = image.cast(VIPS_FORMAT_UCHAR);
  VipsInterpretation interpretation = kind.bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  if (kind.bit_depth == 16) {
    // v x 257: the high byte, which a renderer shows of 16-bit samples, is v again.
    image = (image.cast(VIPS_FORMAT_USHORT) * 257).cast(VIPS_FORMAT_USHORT);
    interpretation = kind.bands == 1 ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
  }
  // Changes just the header's interpretation tag, which tells the encoder whether the bands are
  // grey or RGB; the samples stay as drawn.
  return image.copy(vips::VImage::option()->set("interpretation", interpretation));
}

// The pixels of a file as the decoders read them, as 8-bit RGB.
std::string rgb_pixels(const fs::path& file) {
  // The expected pixels come from the written file and not from drawn_image, because saving at 1
  // or 4 bits or through a palette already changes the colours.
  vips::VImage image = vips::VImage::new_from_file(file.c_str());
  // Drops the last band, the alpha. No blending is needed because the drawn images are opaque.
  if (image.has_alpha()) image = image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
  // Takes the high byte: a drawn 200 is stored as 200 x 257 = 51400, and 51400 / 256 = 200.8 is
  // cut to 200.
  if (image.format() == VIPS_FORMAT_USHORT) image = (image / 256).cast(VIPS_FORMAT_UCHAR);
  // Grey is repeated over three bands, since the rendered page it is compared with is always
  // reduced to RGB.
  if (image.bands() == 1) image = vips::VImage::bandjoin({image, image, image});
  std::size_t size = 0;
  void* pixels = image.cast(VIPS_FORMAT_UCHAR).write_to_memory(&size);
  std::string bytes(static_cast<const char*>(pixels), size);
  g_free(pixels);
  return bytes;
}

// The page at 300 dpi, where a page pixel is an image pixel, as 8-bit RGB: cairo's rendering,
// which keeps 8-bit colours exact (poppler's own rasteriser rounds some a step down).
std::string rendered_pixels(const fs::path& pdf, const fs::path& scratch, int width, int height) {
  // Starts at a failing value, so a status that is never filled in cannot pass the check below.
  int status = -1;
  // With -singlefile the program adds no page number, so the output is exactly page.png in the
  // scratch folder.
  test::run_program({"pdftocairo", "-r", "300", "-png", "-singlefile", pdf.string(), (scratch / "page").string()},
                    &status);
  EXPECT_EQ(status, 0) << "pdftocairo";
  vips::VImage page = vips::VImage::new_from_file((scratch / "page.png").c_str());
  // The page may be a pixel larger than the image: its sides are rounded up.
  EXPECT_GE(page.width(), width);
  EXPECT_GE(page.height(), height);
  page = page.extract_area(0, 0, width, height).extract_band(0, vips::VImage::option()->set("n", 3));
  std::size_t size = 0;
  void* pixels = page.write_to_memory(&size);
  std::string bytes(static_cast<const char*>(pixels), size);
  g_free(pixels);
  return bytes;
}

// Runs once for each kind: write the PNG, convert it, check the PDF's structure, then compare
// rendered pixels. At a width of 61, a 1-bit row fills 7 bytes and 5 bits, and a 4-bit row 30
// bytes and 4 bits, so reading rows without their padding would shift the picture.
TEST_P(PngKinds, GiveAPageShowingTheSourcePixels) {
  const PngKind& kind = GetParam();
  test::TempDir dir;
  // An odd width, so that rows of fewer than 8 bits a pixel end inside a byte.
  const int width = 61, height = 37;
  fs::path png = dir.path() / "shot.png";
  auto options = vips::VImage::option()->set("bitdepth", kind.bit_depth)->set("interlace", kind.interlace);
  // set changes the options in place and returns the same object, so the result needs no
  // assignment.
  if (kind.palette) options->set("palette", true)->set("dither", 0.0)->set("effort", 1);
  // The call takes over the options object and frees it, so it must not be used again afterwards.
  drawn_image(kind, width, height).pngsave(png.c_str(), options);

  auto pdf = images_to_pdf({png}, std::nullopt, kNoConverter);
  ASSERT_TRUE(pdf.has_value()) << pdf.error().message;
  int status = -1;
  // The program exits with 0 only when it finds neither errors nor warnings.
  test::run_program({"qpdf", "--check", pdf->string()}, &status);
  EXPECT_EQ(status, 0) << "qpdf --check";

  QPDF document;
  document.processFile(pdf->c_str());
  EXPECT_EQ(document.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Kelto images");
  auto pages = page_facts(document);
  ASSERT_EQ(pages.size(), 1u);
  // 61 x 0.24 = 14.64 and 37 x 0.24 = 8.88 points, both above the 1 mm minimum, so the page is
  // exactly as large as the image.
  EXPECT_NEAR(pages[0].media_box[2], width * 0.24, 0.001);
  EXPECT_NEAR(pages[0].media_box[3], height * 0.24, 0.001);
  EXPECT_EQ(pages[0].content, "q 14.64 0 0 8.88 0 0 cm /Im1 Do Q\n");

  QPDFObjectHandle image = pages[0].image.getDict();
  // Samples carried over still have PNG's row filters applied, and a reader can undo them only if
  // this dictionary names the predictor. Decoded images have no need of it.
  EXPECT_EQ(image.getKey("/DecodeParms").isDictionary(), kind.passes);
  EXPECT_EQ(image.getKey("/SMask").isStream(), kind.bands == 4);
  QPDFObjectHandle space = image.getKey("/ColorSpace");
  // An indexed space is an array with its base space as the second item; stepping into it lets the
  // check below serve palettes too.
  if (kind.palette && kind.passes) {
    ASSERT_TRUE(space.isArray());
    EXPECT_TRUE(space.getArrayItem(0).isNameAndEquals("/Indexed"));
    space = space.getArrayItem(1);
  }
  EXPECT_TRUE(space.isNameAndEquals(kind.colour_space)) << space.unparse();
  if (kind.passes) {
    EXPECT_EQ(image.getKey("/BitsPerComponent").getIntValueAsInt(), kind.bit_depth);
    // The compressed samples are the file's own.
    auto raw = pages[0].image.getRawStreamData();
    // At most 32 bytes are compared, because a PNG may split its data over several chunks, and the
    // chunk headers between them would break a longer match.
    std::string head(reinterpret_cast<const char*>(raw->getBuffer()), std::min<std::size_t>(raw->getSize(), 32));
    EXPECT_NE(test::read_bytes(png).find(head), std::string::npos);
  }

  // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two strings of
  // 61 x 37 x 3 = 6771 bytes.
  EXPECT_TRUE(rendered_pixels(*pdf, dir.path(), width, height) == rgb_pixels(png)) << "the page shows other pixels";
}

// The flags are, in order, palette, interlace and passes. The last two kinds must be decoded: PDF
// wants alpha split from the colours, and its predictors cannot undo PNG's interlaced row order.
INSTANTIATE_TEST_SUITE_P(ImagesToPdf, PngKinds,
                         testing::Values(PngKind{"rgb", 3, 8}, PngKind{"grey", 1, 8, false, false, true, "/DeviceGray"},
                                         PngKind{"grey_1_bit", 1, 1, false, false, true, "/DeviceGray"},
                                         PngKind{"grey_4_bit", 1, 4, false, false, true, "/DeviceGray"},
                                         PngKind{"rgb_16_bit", 3, 16},
                                         PngKind{"grey_16_bit", 1, 16, false, false, true, "/DeviceGray"},
                                         PngKind{"palette", 3, 8, true}, PngKind{"palette_4_bit", 3, 4, true},
                                         PngKind{"rgba_decoded", 4, 8, false, false, false},
                                         PngKind{"interlaced_decoded", 3, 8, false, true, false}),
                         [](const testing::TestParamInfo<PngKind>& info) { return std::string(info.param.name); });

// Reads a big-endian number, the byte order of PNG: 00 00 01 02 gives 258. The cast keeps bytes of
// 0x80 and above from being sign-extended over the other bits. The caller must make sure that four
// bytes are there.
std::uint32_t be32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Damage told from the chunks, whether the PNG is carried over or decoded (interlaced): the
// error names it, ImageMagick is still offered the file, and nothing is written.
TEST(ImagesToPdf, RefusesADamagedPngAndWritesNothing) {
  test::TempDir dir;
  fs::path first = dir.path() / "first.png";
  // A sound image comes first in the list, so the output would be named after it, and a PDF
  // started before the damage was noticed would show up under that name.
  test::write_image(first, 20, 20);
  for (bool interlace : {false, true}) {
    fs::path good = dir.path() / "good.png";
    vips::VImage::new_from_file((dir.path() / "first.png").c_str())
        .resize(4.0)
        .pngsave(good.c_str(), vips::VImage::option()->set("interlace", interlace));
    std::string bytes = test::read_bytes(good);
    std::size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum. From the type at
    // idat, the length is therefore 4 back, the data 4 ahead and the checksum at idat + 4 +
    // length.
    std::uint32_t length = be32_at(bytes, idat - 4);

    std::string flipped = bytes;
    flipped[idat + 4 + length / 2] ^= 0x55;  // inside the compressed rows
    // The same damage behind a checksum made for it: only inflating the rows shows it.
    std::string resummed = flipped;
    // The checksum covers the type and the data but not the length field, hence 4 + length bytes
    // from idat.
    std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(resummed.data() + idat), uInt(4 + length));
    // Stored high byte first: the shifts are 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) resummed[idat + 4 + length + std::size_t(i)] = char(crc >> (24 - 8 * i));
    struct Damage {
      const char* name;
      std::string bytes;
      const char* text;
    };
    for (const Damage& damage : {Damage{"flipped.png", flipped, "a chunk's checksum does not match"},
                                 Damage{"resummed.png", resummed, "the image data is corrupt"},
                                 Damage{"cut.png", bytes.substr(0, bytes.size() / 2), "the file is cut short"}}) {
      SCOPED_TRACE(std::string(damage.name) + (interlace ? " interlaced" : ""));
      fs::path png = dir.path() / damage.name;
      std::ofstream(png, std::ios::binary) << damage.bytes;
      fs::path offered;
      auto pdf = images_to_pdf({first, png}, std::nullopt, [&](const fs::path& source, const fs::path&) {
        offered = source;
        return core::Expected<void>(core::fail("ImageMagick could not read it either."));
      });
      ASSERT_FALSE(pdf.has_value());
      EXPECT_EQ(pdf.error().message, "Could not decode " + png.string() + " (damaged PNG file: " + damage.text +
                                         "). ImageMagick could not read it either.");
      // The converter was asked about the damaged file and not about the sound one before it.
      EXPECT_EQ(offered, png);
      EXPECT_FALSE(fs::exists(dir.path() / "first (images).pdf"));
    }
  }
}

// Images are read several at a time; the failure reported is still the first one in the list.
TEST(ImagesToPdf, ReportsTheFirstFailureInTheList) {
  test::TempDir dir;
  std::vector<fs::path> images;
  for (int i = 0; i < 12; ++i) {
    images.push_back(dir.path() / fmt::format("shot {:02}.png", i));
    test::write_image(images.back(), 40, 30);
  }
  // Two failures of different kinds: image 9 exists but cannot be decoded, while image 4 is
  // missing. Image 4 comes first, so its error has to win even if image 9 fails sooner.
  std::ofstream(images[9], std::ios::binary) << "not an image";
  fs::remove(images[4]);
  auto pdf = images_to_pdf(images, std::nullopt, [](const fs::path&, const fs::path&) -> core::Expected<void> {
    return core::fail("ImageMagick could not read it either.");
  });
  ASSERT_FALSE(pdf.has_value());
  // An undecodable image gives an error with this prefix, so its absence shows that the report is
  // about the missing file.
  EXPECT_FALSE(pdf.error().message.starts_with("Could not decode")) << pdf.error().message;
  // Twelve images less the removed one leave 11 entries, so no PDF was written.
  EXPECT_EQ(test::count_entries(dir.path()), 11u);
}

// A PNG whose header promises 40000 x 40000 pixels and whose data is a few bytes.
void write_png_header(const fs::path& path, std::uint32_t width, std::uint32_t height, char bit_depth = 8) {
  auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  // The length counts the data alone, while the checksum runs over type and data together.
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string body = type + data;
    return be32(std::uint32_t(data.size())) + body +
           be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  // The header is 13 bytes: two 4-byte sides, the bit depth, colour type 2 for RGB, and zeros for
  // compression, filter and no interlacing.
  std::string header = be32(width) + be32(height) + std::string{bit_depth, 2, 0, 0, 0};
  // The data contains zero bytes, which would end a plain C string early, so its length is passed
  // explicitly.
  std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", header)
                                        << chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8))
                                        << chunk("IEND", "");
}

TEST(ImagesToPdf, RefusesImagesTooLargeToDecodeBeforeDecodingThem) {
  test::TempDir dir;
  fs::path huge = dir.path() / "huge.png";
  // The second: 16-bit RGB whose size in bytes, 6 x 2147452995 x 1431676201, is 2^64 + 536480354,
  // below the limit once cut to 64 bits.
  for (auto [width, height, depth] :
       {std::tuple{40000u, 40000u, char(8)}, std::tuple{2147452995u, 1431676201u, char(16)}}) {
    write_png_header(huge, width, height, depth);
    auto pdf = images_to_pdf({huge}, std::nullopt, kNoConverter);
    // The first size needs 40000 x 40000 x 3 = 4.8 billion bytes, which fits in 64 bits and is
    // refused for its plain size. In both cases the converter must not be offered the file, which
    // kNoConverter enforces.
    ASSERT_FALSE(pdf.has_value());
    EXPECT_EQ(pdf.error().message, fmt::format("Could not decode {}: the image of {} x {} pixels is too large to "
                                               "decode safely.",
                                               huge.string(), width, height));
  }
}

}  // namespace
}  // namespace pdf
