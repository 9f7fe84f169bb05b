#include "pdf/images_to_pdf.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <vips/vips8>

#include "pdf/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pdf {
namespace {

namespace fs = std::filesystem;

const PngConverter kNoConverter = [](const fs::path& source, const fs::path&) -> core::Expected<void> {
  ADD_FAILURE() << "the converter was asked for " << source;
  return core::fail("unexpected");
};

struct PageFacts {
  std::vector<double> media_box;
  std::string content;
  QPDFObjectHandle image;
};

std::vector<double> numbers(QPDFObjectHandle array) {
  std::vector<double> values;
  for (QPDFObjectHandle item : array.aitems()) values.push_back(item.getNumericValue());
  return values;
}

std::vector<PageFacts> page_facts(QPDF& document) {
  std::vector<PageFacts> facts;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
    QPDFObjectHandle dict = page.getObjectHandle();
    EXPECT_EQ(numbers(dict.getKey("/TrimBox")), numbers(dict.getKey("/MediaBox")));
    EXPECT_EQ(numbers(dict.getKey("/CropBox")), numbers(dict.getKey("/MediaBox")));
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
  EXPECT_EQ(pages[0].media_box, (std::vector<double>{0, 0, 720, 480}));
  EXPECT_EQ(pages[0].content, "q 720 0 0 480 0 0 cm /Im1 Do Q\n");
  // The JPEG data is carried over as it is.
  QPDFObjectHandle image = pages[0].image;
  EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
  auto raw = image.getRawStreamData();
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()) == test::read_bytes(photo));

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
  auto pdf = images_to_pdf({wide, tiny, tall}, dir.path() / "out", kNoConverter);
  ASSERT_TRUE(pdf.has_value()) << pdf.error().message;
  EXPECT_EQ(*pdf, dir.path() / "out" / "wide (images).pdf");

  QPDF document;
  document.processFile(pdf->c_str());
  auto pages = page_facts(document);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].media_box, (std::vector<double>{0, 0, 144, 72}));
  // Below 12 pixels a side the page keeps its 1 mm minimum and the image sits in its corner.
  EXPECT_NEAR(pages[1].media_box[2], 2.835, 0.001);
  EXPECT_EQ(pages[1].content, "q 1.2 0 0 1.2 0 0 cm /Im1 Do Q\n");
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
  g_free(pixels);
}

TEST(ImagesToPdf, ReadsImagesByTheirContent) {
  test::TempDir dir;
  fs::path disguised = dir.path() / "really a png.jpg";
  test::write_image(dir.path() / "made.png", 40, 40);
  fs::rename(dir.path() / "made.png", disguised);
  ASSERT_EQ(test::read_bytes(disguised).substr(1, 3), "PNG");
  auto pdf = images_to_pdf({disguised}, std::nullopt, kNoConverter);
  ASSERT_TRUE(pdf.has_value()) << pdf.error().message;
}

TEST(ImagesToPdf, HandsUndecodableImagesToTheConverter) {
  test::TempDir dir;
  test::TempDir temp;
  setenv("TMPDIR", temp.path().c_str(), 1);
  fs::path heic = dir.path() / "phone.heic";
  std::ofstream(heic) << "not an image the decoders know";

  auto refused = images_to_pdf({heic}, std::nullopt, [](const fs::path&, const fs::path&) -> core::Expected<void> {
    return core::fail("HEIC needs ImageMagick.");
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message.starts_with("Could not decode " + heic.string() + " ("))
      << refused.error().message;
  EXPECT_TRUE(refused.error().message.ends_with("). HEIC needs ImageMagick.")) << refused.error().message;
  EXPECT_EQ(test::count_entries(dir.path()), 1u);

  fs::path asked;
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

// A PNG whose header promises 40000 x 40000 pixels and whose data is a few bytes.
void write_png_header(const fs::path& path, std::uint32_t side) {
  auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string body = type + data;
    return be32(std::uint32_t(data.size())) + body +
           be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string header = be32(side) + be32(side) + std::string{8, 2, 0, 0, 0};
  std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", header)
                                        << chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8))
                                        << chunk("IEND", "");
}

TEST(ImagesToPdf, RefusesImagesTooLargeToDecodeBeforeDecodingThem) {
  test::TempDir dir;
  fs::path huge = dir.path() / "huge.png";
  write_png_header(huge, 40000);
  auto pdf = images_to_pdf({huge}, std::nullopt, kNoConverter);
  ASSERT_FALSE(pdf.has_value());
  EXPECT_EQ(pdf.error().message,
            "Could not decode " + huge.string() + ": the image of 40000 x 40000 pixels is too large to decode safely.");
}

}  // namespace
}  // namespace pdf
