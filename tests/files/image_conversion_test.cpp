/*
 * Checks image conversion end to end: a picture is made at test time, written to the fixture's
 * "in" folder, passed to `convert_image`, and the result is read back to compare format, size,
 * samples or name. Other cases call `decode_image_any`, `save_image` and `flatten_for_jpeg`
 * directly. The outcome often depends on which external tools can be found, so failure cases pass
 * a locator that finds none, while success cases use the default lookup and need ImageMagick
 * installed. The fixture points TMPDIR into its own folder, which lets tests list both folders
 * afterwards and show that nothing was left behind.
 */
#include "files/image_conversion.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "core/folders.hpp"
#include "files/image_codecs.hpp"
#include "image_fixtures.hpp"
#include "process/command.hpp"
#include "support/temp_dir.hpp"

namespace files {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

// A locator that finds nothing: ImageMagick is not installed.
runtime::ToolLocator& no_tools() {
  // Static, because the caller receives a reference and tests put its address in a
  // `ConversionSetup`; it has to outlive this call.
  static runtime::ToolLocator none([] { return runtime::ToolPlaces{"", {}}; });
  return none;
}

// A HEIC photo, made by ImageMagick.
void write_heic(const fs::path& path) {
  // This intermediate lies beside the HEIC, so it is removed at the end: tests compare the
  // folder's exact listing. The ASSERT macros return from this helper only, not from the test that
  // calls it.
  fs::path png = path.parent_path() / "heic-source.png";
  test::write_image(test::flat_image(32, 16, {200, 40, 40}), png);
  auto magick = runtime::find_tool("magick");
  ASSERT_TRUE(magick.has_value());
  // The "HEIC:" prefix fixes the output format whatever the path's extension is.
  auto child = process::hidden_command(*magick).arg(png.string()).arg("HEIC:" + path.string()).spawn();
  ASSERT_TRUE(child.has_value());
  // A wait that fails counts as -1, so it is reported just as a non-zero exit status is.
  ASSERT_EQ(child->wait().value_or(-1), 0);
  fs::remove(png);
}

// libvips records in the image which loader opened it. It picks that loader by the file's content,
// so this shows the real format even when the extension is misleading.
std::string loader_of(const fs::path& path) { return test::read_back(path).get_string("vips-loader"); }

using ImageConversion = test::ImageFolderTest;

// One row: the target as a caller spells it, the file name expected for source "a.jpg", and the
// loader that must recognise the result.
struct TargetCase {
  std::string target;
  std::string written;  // file name
  std::string loader;
};

class ConvertToEachTarget : public ImageConversion, public testing::WithParamInterface<TargetCase> {};

TEST_P(ConvertToEachTarget, WritesTheNamedFormat) {
  const TargetCase& row = GetParam();
  test::write_image(test::noise_image(64, 48), in("a.jpg"));
  auto written = convert_image(in("a.jpg"), row.target, std::nullopt);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, in(row.written));
  EXPECT_EQ(loader_of(*written), row.loader);
  VImage back = test::read_back(*written);
  EXPECT_EQ(back.width(), 64);
  EXPECT_EQ(back.height(), 48);
}

// The source is itself "a.jpg", so both JPEG spellings must step aside to "a 2.jpg" instead of
// overwriting it. HEIC and AVIF targets come out as PNG. Upper-case rows check that case is
// ignored. The target doubles as the test's name, so it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Targets, ConvertToEachTarget,
    testing::Values(TargetCase{"png", "a.png", "pngload"}, TargetCase{"JPEG", "a 2.jpg", "jpegload"},
                    TargetCase{"jpg", "a 2.jpg", "jpegload"}, TargetCase{"webp", "a.webp", "webpload"},
                    TargetCase{"tif", "a.tiff", "tiffload"}, TargetCase{"bmp", "a.bmp", "magickload"},
                    TargetCase{"gif", "a.gif", "gifload"}, TargetCase{"heic", "a.png", "pngload"},
                    TargetCase{"AVIF", "a.png", "pngload"}),
    [](const auto& info) { return info.param.target; });

TEST_F(ImageConversion, TransparencyBecomesWhiteInAJpeg) {
  // Transparent, half-transparent black, opaque green, transparent.
  std::vector<std::uint8_t> rgba = {0, 0, 0, 0, 0, 0, 0, 128, 10, 200, 30, 255, 0, 0, 0, 0};
  // `new_from_memory` does not copy, so `rgba` must outlive `pixels`. The interpretation is set
  // because raw memory carries no colour meaning.
  VImage pixels = VImage::new_from_memory(rgba.data(), rgba.size(), 4, 1, 4, VIPS_FORMAT_UCHAR)
                      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  test::write_image(pixels, in("alpha.png"));
  auto written = convert_image(in("alpha.png"), "jpg", std::nullopt);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  VImage back = test::read_back(*written);
  ASSERT_EQ(back.bands(), 3);
  // Allows 3 levels of JPEG loss per band. It indexes `got` by the size of `want`, which the check
  // for three bands above makes valid.
  auto near = [](std::vector<double> got, std::vector<double> want) {
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (std::abs(got[i] - want[i]) > 3) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(back.getpoint(0, 0), {255, 255, 255}));
  EXPECT_TRUE(near(back.getpoint(1, 0), {127, 127, 127}));
  // Exactly, before the lossy encoder: half-transparent black is (127, 127, 127).
  EXPECT_EQ(flatten_for_jpeg(pixels).getpoint(1, 0), (std::vector<double>{127, 127, 127}));
  EXPECT_EQ(flatten_for_jpeg(pixels).getpoint(0, 0), (std::vector<double>{255, 255, 255}));
}

TEST_F(ImageConversion, SixteenBitGreyStaysSoInPngAndTiffButNotInJpeg) {
  // 40000 does not fit in 8 bits, so any narrowing on the way would show in the value read back.
  test::write_image(test::flat_image(8, 8, {40000}, VIPS_FORMAT_USHORT), in("deep.png"));
  for (const char* target : {"tiff", "png"}) {
    // The fixture does not create "out", so the conversion has to.
    auto written = convert_image(in("deep.png"), target, m_dir.path() / "out");
    ASSERT_TRUE(written.has_value()) << written.error().message;
    VImage back = test::read_back(*written);
    EXPECT_EQ(back.format(), VIPS_FORMAT_USHORT) << target;
    EXPECT_EQ(back.bands(), 1) << target;
    EXPECT_EQ(back.getpoint(3, 3)[0], 40000) << target;
  }
  auto jpeg = convert_image(in("deep.png"), "jpeg", std::nullopt);
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error().message;
  VImage back = test::read_back(*jpeg);
  EXPECT_EQ(back.format(), VIPS_FORMAT_UCHAR);
  EXPECT_EQ(back.bands(), 3);
}

TEST_F(ImageConversion, WebpIsLossless) {
  VImage picture = test::noise_image(40, 30);
  test::write_image(picture, in("n.png"));
  auto written = convert_image(in("n.png"), "webp", std::nullopt);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // Subtracting 8-bit images gives a signed result in libvips, so differences cannot wrap; a
  // maximum of 0 means that each sample matches.
  EXPECT_EQ((test::read_back(*written) - picture).abs().max(), 0);
}

TEST_F(ImageConversion, HeicIsReadThroughImageMagick) {
  write_heic(in("phone.heic"));
  auto png = convert_image(in("phone.heic"), "png", std::nullopt);
  ASSERT_TRUE(png.has_value()) << png.error().message;
  EXPECT_EQ(*png, in("phone.png"));
  EXPECT_EQ(test::read_back(*png).width(), 32);

  auto webp = convert_image(in("phone.heic"), "webp", std::nullopt);
  ASSERT_TRUE(webp.has_value()) << webp.error().message;
  EXPECT_EQ(loader_of(*webp), "webpload");
  EXPECT_TRUE(temporary_files().empty());
  EXPECT_EQ(test::names_in(m_dir.path() / "in"), (std::vector<std::string>{"phone.heic", "phone.png", "phone.webp"}));
}

TEST_F(ImageConversion, WithoutImageMagickHeicFailsAndLeavesNothing) {
  write_heic(in("phone.heic"));
  // `write_heic` looks up the tool by itself, so the source can still be made; only the conversion
  // is denied it.
  ConversionSetup setup{.tools = &no_tools()};
  for (const char* target : {"png", "webp"}) {
    auto written = convert_image(in("phone.heic"), target, std::nullopt, setup);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, "HEIC/AVIF export on Linux requires ImageMagick (magick or convert).");
  }
  EXPECT_EQ(test::names_in(m_dir.path() / "in"), std::vector<std::string>{"phone.heic"});
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(ImageConversion, APngNamedJpgFailsInTheJpegDecoderAndGoesToImageMagick) {
  // The suffix selects the encoder, so PNG bytes end up under a .jpg name.
  test::write_image(test::noise_image(20, 10), in("disguised.jpg"), ".png");
  auto written = convert_image(in("disguised.jpg"), "png", std::nullopt);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, in("disguised.png"));
  EXPECT_EQ(test::read_back(*written).width(), 20);

  // The same source without tools is refused, which shows that the success above depended on
  // ImageMagick. The message mentions HEIC/AVIF although the source is neither.
  auto refused = convert_image(in("disguised.jpg"), "png", std::nullopt, {.tools = &no_tools()});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "HEIC/AVIF export on Linux requires ImageMagick (magick or convert).");
  auto decoded = decode_image_any(in("disguised.jpg"));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->width(), 20);
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(ImageConversion, AFileWithoutExtensionGoesToImageMagick) {
  test::write_image(test::noise_image(12, 12), in("scan"), ".png");
  // There is no extension to replace, so the new one is appended.
  auto written = convert_image(in("scan"), "jpg", std::nullopt);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, in("scan.jpg"));
  EXPECT_EQ(loader_of(*written), "jpegload");
}

TEST_F(ImageConversion, UnreadableBytesGiveTheReadErrorAndLeaveNoTemporaryFile) {
  // The unnamed stream is destroyed at the end of the statement, so the bytes are on file before
  // the decoder opens it.
  std::ofstream(in("random.jpg")) << "these bytes are no picture at all";
  auto without = decode_image_any(in("random.jpg"), no_tools());
  ASSERT_FALSE(without.has_value());
  EXPECT_EQ(without.error().message,
            "Could not read " + in("random.jpg").string() + ": an unsupported or corrupted image.");
  auto with = decode_image_any(in("random.jpg"));
  ASSERT_FALSE(with.has_value());
  EXPECT_EQ(with.error().message, without.error().message);
  EXPECT_TRUE(temporary_files().empty());

  // Conversion to WebP reports the failed write, not the read error that `decode_image_any` gives
  // for the same bytes.
  auto webp = convert_image(in("random.jpg"), "webp", std::nullopt);
  ASSERT_FALSE(webp.has_value());
  EXPECT_EQ(webp.error().message, "Could not write WEBP with ImageMagick.");
  EXPECT_EQ(test::names_in(m_dir.path() / "in"), std::vector<std::string>{"random.jpg"});
}

TEST_F(ImageConversion, ADamagedPictureBehindAGoodHeaderIsNotWrittenHalfway) {
  test::write_image(test::noise_image(300, 200), in("cut.jpg"));
  // Half the bytes keep the header readable but cut the pixel data short, so the failure comes
  // only once decoding is under way. The folder listing below then proves that no partial PNG
  // remains.
  fs::resize_file(in("cut.jpg"), fs::file_size(in("cut.jpg")) / 2);
  auto written = convert_image(in("cut.jpg"), "png", std::nullopt, {.tools = &no_tools()});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, "HEIC/AVIF export on Linux requires ImageMagick (magick or convert).");
  EXPECT_EQ(test::names_in(m_dir.path() / "in"), std::vector<std::string>{"cut.jpg"});
}

TEST_F(ImageConversion, AnOutputFolderThatCannotBeMadeFailsBeforeDecoding) {
  test::write_image(test::noise_image(8, 8), in("a.png"));
  // A regular file stands where a parent folder is needed, so creating "out" below it gives
  // ENOTDIR, number 20 on Linux.
  std::ofstream(m_dir.path() / "blocker") << "a file where the folder should be";
  auto written = convert_image(in("a.png"), "jpg", m_dir.path() / "blocker" / "out");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, "Could not create " + (m_dir.path() / "blocker" / "out").string() +
                                         ". Choose another output folder in Settings. Not a directory (os error 20)");
}

TEST_F(ImageConversion, SaveImageReportsAFailedWrite) {
  VImage picture = test::noise_image(64, 64);
  // /dev/full opens normally but refuses each write for lack of space, so this covers a failure
  // after opening. The missing folder below covers a failure to open.
  auto png = save_image(picture, "/dev/full", core::ImageCodec::png);
  ASSERT_FALSE(png.has_value());
  EXPECT_TRUE(png.error().message.starts_with("Could not write /dev/full: ")) << png.error().message;
  auto jpeg = save_image(picture, m_dir.path() / "missing" / "a.jpg", core::ImageCodec::jpeg);
  ASSERT_FALSE(jpeg.has_value());
  EXPECT_EQ(jpeg.error().message, "Could not write " + (m_dir.path() / "missing" / "a.jpg").string() +
                                      ": No such file or directory (os error 2)");
}

TEST_F(ImageConversion, ConversionsOfOneSourceAtOnceGetTheirOwnNames) {
  test::write_image(test::noise_image(32, 32), in("same.png"));
  std::vector<fs::path> written(6);
  {
    // The inner scope joins the threads when `jobs` is destroyed, before `written` is read. Each
    // thread assigns only its own element and the vector is never resized, so no lock is needed.
    // `i` is captured by value because the loop goes on changing it.
    std::vector<std::jthread> jobs;
    for (std::size_t i = 0; i < written.size(); ++i) {
      jobs.emplace_back([&, i] { written[i] = convert_image(in("same.png"), "jpg", std::nullopt).value_or(""); });
    }
  }
  // Failed conversions leave an empty path. A single failure would still give six distinct
  // entries, five names and "", so the empty path is checked separately.
  std::set<fs::path> distinct(written.begin(), written.end());
  EXPECT_EQ(distinct.size(), written.size());
  EXPECT_FALSE(distinct.contains(""));
  for (const fs::path& path : written) EXPECT_EQ(loader_of(path), "jpegload");
}

}  // namespace
}  // namespace files
