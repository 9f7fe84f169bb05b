#include "files/image_edits.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "files/image_codecs.hpp"
#include "image_fixtures.hpp"

namespace files {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

using ImageEdits = test::ImageFolderTest;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// BT.709 grey of 8- or 16-bit RGB(A), pixel by pixel in whole numbers, alpha carried over.
template <typename Sample>
VImage reference_grey(const VImage& source) {
  VImage pixels = source.copy_memory();
  int bands = pixels.bands();
  int out_bands = bands == 4 ? 2 : 1;
  std::size_t count = static_cast<std::size_t>(pixels.width()) * pixels.height();
  const auto* in = static_cast<const Sample*>(pixels.data());
  std::vector<Sample> out(count * out_bands);
  for (std::size_t i = 0; i < count; ++i) {
    const Sample* p = in + i * bands;
    out[i * out_bands] = static_cast<Sample>((1063ull * p[0] + 3576ull * p[1] + 361ull * p[2]) / 5000);
    if (out_bands == 2) out[i * out_bands + 1] = p[3];
  }
  bool wide = sizeof(Sample) == 2;
  VImage grey(vips_image_new_from_memory_copy(out.data(), out.size() * sizeof(Sample), pixels.width(), pixels.height(),
                                              out_bands, wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR));
  return grey.copy(
      VImage::option()->set("interpretation", wide ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W));
}

struct EditCase {
  std::string action;
  std::string suffix;
  VImage (*reference)(const VImage&);
};
void PrintTo(const EditCase& row, std::ostream* out) { *out << row.action; }

// A source taller than the few lines a streamed read keeps, so that an edit reading it out of
// order fails rather than passing on a small picture that is held whole anyway.
const std::vector<EditCase> kEdits = {
    {"flip", " (flipped)", [](const VImage& i) { return i.flip(VIPS_DIRECTION_HORIZONTAL); }},
    {"rotate", " (rotated)", [](const VImage& i) { return i.rot90(); }},
    {"grayscale", " (bw)", reference_grey<unsigned char>},
    // 601 x 1501 gives 301 x 751.
    {"resizeHalf", " (50%)",
     [](const VImage& i) {
       return i.resize(301.0 / 601, VImage::option()->set("vscale", 751.0 / 1501)->set("kernel", VIPS_KERNEL_LANCZOS3));
     }},
    {"stripMetadata", " (clean)", [](const VImage& i) { return i; }},
};

class EditOfEachSource : public ImageEdits, public testing::WithParamInterface<std::tuple<EditCase, std::string>> {};

// Each edit writes what the library's own operation on the whole decoded source gives, encoded
// as the edit's output is.
TEST_P(EditOfEachSource, EqualsTheLibrarysOperationOnTheWholeImage) {
  const auto& [edit, extension] = GetParam();
  fs::path source = in("photo." + extension);
  test::write_image(test::noise_image(601, 1501), source);
  VImage whole = test::read_back(source);
  core::ImageTarget target = core::normalized_image_ext(extension);

  auto written = edit_image(edit.action, source, std::nullopt);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(written->filename(), "photo" + edit.suffix + "." + target.extension);
  fs::path expected = m_dir.path() / ("expected." + target.extension);
  ASSERT_TRUE(save_image(edit.reference(whole), expected, target.format, {.jpeg_quality = 92}).has_value());
  EXPECT_TRUE(bytes_of(*written) == bytes_of(expected)) << edit.action << " of " << source.filename();
}

INSTANTIATE_TEST_SUITE_P(Edits, EditOfEachSource,
                         testing::Combine(testing::ValuesIn(kEdits), testing::Values("jpg", "png", "tiff")),
                         [](const auto& info) {
                           return std::get<0>(info.param).action + "_" + std::get<1>(info.param);
                         });

// Crop and compress, on a PNG and a JPEG: the centre cut as PNG, and the picture as JPEG 68.
TEST_F(ImageEdits, CropAndCompressEqualTheLibrarysOperation) {
  for (std::string extension : {"png", "jpg"}) {
    fs::path source = in("photo." + extension);
    test::write_image(test::noise_image(601, 1501), source);
    VImage whole = test::read_back(source);

    auto cropped = crop_image(source, std::nullopt);
    ASSERT_TRUE(cropped.has_value()) << cropped.error().message;
    fs::path expected = m_dir.path() / "expected.png";
    // x0 = round(48.08), y0 = round(120.08); 505 x 1261 = round(504.84) x round(1260.84).
    ASSERT_TRUE(save_image(whole.extract_area(48, 120, 505, 1261), expected, core::ImageCodec::png).has_value());
    EXPECT_TRUE(bytes_of(*cropped) == bytes_of(expected)) << "crop of " << extension;

    auto compressed = compress_image(source, std::nullopt);
    ASSERT_TRUE(compressed.has_value()) << compressed.error().message;
    EXPECT_EQ(compressed->filename(), "photo (compressed).jpg");
    expected = m_dir.path() / "expected.jpg";
    ASSERT_TRUE(save_image(whole, expected, core::ImageCodec::jpeg, {.jpeg_quality = 68}).has_value());
    EXPECT_TRUE(bytes_of(*compressed) == bytes_of(expected)) << "compress of " << extension;
    fs::remove(*cropped);
    fs::remove(*compressed);
  }
}

// 16-bit samples and an alpha: the grey is the exact whole number, the alpha is kept. Grey
// pixels above 2^24 / 5000 once came out one too dark.
TEST_F(ImageEdits, GreyOfSixteenBitSamplesIsExact) {
  std::vector<unsigned short> pixels;
  for (unsigned short v : {0, 1, 15787, 15803, 40000, 65535}) {
    pixels.insert(pixels.end(), {v, v, v, static_cast<unsigned short>(65535 - v)});
  }
  for (unsigned short sample : {65535, 0, 0, 7, 0, 65535, 0, 9, 0, 0, 65535, 11, 12345, 54321, 33333, 1}) {
    pixels.push_back(sample);
  }
  VImage rgba = VImage::new_from_memory(pixels.data(), pixels.size() * 2, 10, 1, 4, VIPS_FORMAT_USHORT)
                    .copy_memory()
                    .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  for (const VImage& image : {rgba, rgba.extract_band(0, VImage::option()->set("n", 3))}) {
    test::write_image(image, in("deep.png"));
    auto written = edit_image("grayscale", in("deep.png"), std::nullopt);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    VImage back = test::read_back(*written).copy_memory();
    VImage expected = reference_grey<unsigned short>(image);
    ASSERT_EQ(back.bands(), expected.bands());
    ASSERT_EQ(back.format(), VIPS_FORMAT_USHORT);
    const auto* got = static_cast<const unsigned short*>(back.data());
    const auto* want = static_cast<const unsigned short*>(expected.data());
    for (int i = 0; i < 10 * back.bands(); ++i) EXPECT_EQ(got[i], want[i]) << "sample " << i;
    fs::remove(*written);
  }
}

// The header is whole, the pixels stop halfway: the streamed write fails part-way, or ends with
// the missing rows black and only warnings from the library, and the picture is then read through
// ImageMagick as a whole-image read would have been. What cannot be read at all leaves nothing
// behind. The halving reads with many threads at once, which is when the library loses the error;
// it is run several times.
TEST_F(ImageEdits, APictureDamagedBehindAGoodHeaderGoesToImageMagick) {
  for (const char* name : {"cut.jpg", "cut.png"}) {
    test::write_image(test::noise_image(300, 200), in(name));
    fs::resize_file(in(name), fs::file_size(in(name)) / 2);
  }
  std::string unreadable = "Could not read " + in("cut.png").string() + ": an unsupported or corrupted image.";
  for (std::string action : {"flip", "grayscale", "stripMetadata", "resizeHalf"}) {
    auto written = edit_image(action, in("cut.jpg"), std::nullopt);
    ASSERT_TRUE(written.has_value()) << action << ": " << written.error().message;
    EXPECT_EQ(test::read_back(*written).height(), action == "resizeHalf" ? 100 : 200) << action;
    fs::remove(*written);

    for (int attempt = 0; attempt < (action == "resizeHalf" ? 12 : 1); ++attempt) {
      auto refused = edit_image(action, in("cut.png"), std::nullopt);
      ASSERT_FALSE(refused.has_value()) << action << " wrote " << *refused;
      EXPECT_EQ(refused.error().message, unreadable);
    }
  }
  EXPECT_EQ(test::names_in(m_dir.path() / "in"), (std::vector<std::string>{"cut.jpg", "cut.png"}));
  EXPECT_TRUE(temporary_files().empty());
}

}  // namespace
}  // namespace files
