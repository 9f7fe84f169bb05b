// Image files as a careless sender or a hostile one makes them: each is refused with a clear
// error, leaves nothing behind and never ends the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "files/image_codecs.hpp"
#include "files/image_conversion.hpp"
#include "files/image_edits.hpp"
#include "image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace files {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

void write_bytes(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

using HostileImages = test::ImageFolderTest;

struct BrokenFile {
  std::string name;
  std::string bytes;
  bool empty;  // refused as empty before any decoder sees it
};
void PrintTo(const BrokenFile& file, std::ostream* out) { *out << file.name; }

class BrokenImageFiles : public HostileImages, public testing::WithParamInterface<BrokenFile> {};

// Every whole-image path: conversions to each written format, the edits, compress and crop.
TEST_P(BrokenImageFiles, AreRefusedAndLeaveOnlyTheSource) {
  const BrokenFile& row = GetParam();
  write_bytes(in(row.name), row.bytes);
  std::string empty_text = "Could not read " + in(row.name).string() + ": the file is empty.";

  std::vector<core::Expected<fs::path>> results;
  for (const char* target : {"png", "jpg", "gif", "webp", "tiff", "bmp"}) {
    results.push_back(convert_image(in(row.name), target, std::nullopt));
  }
  for (const char* edit : {"flip", "rotate", "grayscale", "resizeHalf", "stripMetadata"}) {
    results.push_back(edit_image(edit, in(row.name), std::nullopt));
  }
  results.push_back(compress_image(in(row.name), std::nullopt));
  results.push_back(crop_image(in(row.name), std::nullopt));
  for (const auto& result : results) {
    ASSERT_FALSE(result.has_value()) << *result;
    if (row.empty) {
      EXPECT_EQ(result.error().message, empty_text);
    }
  }
  EXPECT_EQ(test::names_in(m_dir.path() / "in"), std::vector<std::string>{row.name});
  EXPECT_TRUE(temporary_files().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenImageFiles,
                         testing::Values(BrokenFile{"empty.gif", "", true}, BrokenFile{"empty.webp", "", true},
                                         BrokenFile{"empty.png", "", true}, BrokenFile{"empty.jpg", "", true},
                                         BrokenFile{"empty.tiff", "", true}, BrokenFile{"empty.bmp", "", true},
                                         BrokenFile{"cut.gif", std::string("GIF89a\x10\x00", 8), false},
                                         BrokenFile{"cut.webp", std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), false},
                                         BrokenFile{"text.gif", "not a picture", false},
                                         BrokenFile{"text.webp", "not a picture", false}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// Text formats that ImageMagick would render by their content, each pulling in another file.
struct DisguisedFile {
  std::string name;
  std::string kind;  // "svg" or "mvg"
};
void PrintTo(const DisguisedFile& file, std::ostream* out) { *out << file.name << " (" << file.kind << ")"; }

class DisguisedPictures : public HostileImages, public testing::WithParamInterface<DisguisedFile> {};

TEST_P(DisguisedPictures, NeverPullInAnotherFile) {
  const DisguisedFile& row = GetParam();
  fs::path secret = m_dir.path() / "secret.png";
  test::write_image(test::flat_image(8, 8, {10, 200, 30}), secret);
  std::string text =
      row.kind == "svg"
          ? "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" "
            "height=\"8\"><image xlink:href=\"" +
                secret.string() + "\" width=\"8\" height=\"8\"/></svg>\n"
          : "push graphic-context\nviewbox 0 0 8 8\nimage over 0,0 8,8 '" + secret.string() +
                "'\npop graphic-context\n";
  write_bytes(in(row.name), text);

  std::vector<core::Expected<fs::path>> results;
  for (const char* target : {"png", "jpg", "webp", "gif", "heic"}) {
    results.push_back(convert_image(in(row.name), target, std::nullopt));
  }
  results.push_back(edit_image("rotate", in(row.name), std::nullopt));
  for (const auto& result : results) EXPECT_FALSE(result.has_value()) << *result;
  EXPECT_FALSE(decode_image_any(in(row.name)).has_value());
  EXPECT_EQ(test::names_in(m_dir.path() / "in"), std::vector<std::string>{row.name});
  EXPECT_TRUE(temporary_files().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, DisguisedPictures,
                         testing::Values(DisguisedFile{"photo.png", "svg"}, DisguisedFile{"photo.gif", "svg"},
                                         DisguisedFile{"photo.jpg", "svg"}, DisguisedFile{"photo.heic", "svg"},
                                         DisguisedFile{"photo", "svg"}, DisguisedFile{"photo.png", "mvg"},
                                         DisguisedFile{"photo", "mvg"}),
                         [](const auto& info) {
                           std::string name = info.param.name + "_" + info.param.kind;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// Sources of several frames that only ImageMagick is asked to read: it writes one file per frame
// beside the name it was given, and a failed fallback must take all of them away.
class ManyFramesThroughImageMagick : public HostileImages, public testing::WithParamInterface<std::string> {};

TEST_P(ManyFramesThroughImageMagick, LeaveNoFrameFileBehind) {
  const std::string& name = GetParam();
  fs::path made = m_dir.path() / "frames.gif";
  test::write_animated_gif(made, 16, 12, {10, 10, 10});
  fs::rename(made, in(name));
  for (const char* target : {"png", "jpg", "bmp", "webp"}) (void)convert_image(in(name), target, std::nullopt);
  (void)edit_image("rotate", in(name), std::nullopt);
  (void)decode_image_any(in(name));
  std::vector<std::string> left;
  for (const std::string& file : test::names_in(m_dir.path() / "in")) {
    if (file.starts_with(".")) left.push_back(file);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, ManyFramesThroughImageMagick, testing::Values("anim.heic", "anim.avif", "anim"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// A PNG that announces 30000 × 30000 pixels: a few rows of it are written, the header is whole.
std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A real PNG of two rows whose header is then made to announce 30000 rows: the rows it lacks are
// only missed once decoding reaches them.
std::string huge_png_header() {
  void* buffer = nullptr;
  size_t length = 0;
  test::flat_image(30000, 2, {0}).write_to_buffer(".png", &buffer, &length);
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  // Signature (8), IHDR length and type (8), width (4), then the height at 20.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  put32(20, 30000);
  put32(29, crc32_of(std::string_view(bytes).substr(12, 17)));  // over the type and 13 data bytes
  return bytes;
}

struct PixelCapCase {
  std::string action;  // an edit, or "convert:{target}"
  bool capped;         // refused by the cap; otherwise it streams and fails only on the missing rows
};
void PrintTo(const PixelCapCase& row, std::ostream* out) { *out << row.action; }

class PixelCap : public HostileImages, public testing::WithParamInterface<PixelCapCase> {};

TEST_P(PixelCap, RefusesAWholeImageOverTheLimitBeforeDecoding) {
  const PixelCapCase& row = GetParam();
  write_bytes(in("huge.png"), huge_png_header());
  core::Expected<fs::path> result = core::fail("not run");
  if (row.action.starts_with("convert:")) {
    result = convert_image(in("huge.png"), row.action.substr(8), std::nullopt);
  } else if (row.action == "compress") {
    result = compress_image(in("huge.png"), std::nullopt);
  } else if (row.action == "crop") {
    result = crop_image(in("huge.png"), std::nullopt);
  } else {
    result = edit_image(row.action, in("huge.png"), std::nullopt);
  }
  ASSERT_FALSE(result.has_value());
  std::string cap = "Could not read " + in("huge.png").string() + ": the picture has more than 40,000,000 pixels.";
  if (row.capped) {
    EXPECT_EQ(result.error().message, cap);
  } else {
    EXPECT_NE(result.error().message, cap);
  }
  EXPECT_EQ(test::names_in(m_dir.path() / "in"), std::vector<std::string>{"huge.png"});
}

INSTANTIATE_TEST_SUITE_P(Actions, PixelCap,
                         testing::Values(PixelCapCase{"rotate", true}, PixelCapCase{"flip", true},
                                         PixelCapCase{"grayscale", true}, PixelCapCase{"resizeHalf", true},
                                         PixelCapCase{"stripMetadata", true}, PixelCapCase{"compress", true},
                                         PixelCapCase{"crop", true}, PixelCapCase{"convert:gif", true},
                                         PixelCapCase{"convert:webp", true}, PixelCapCase{"convert:bmp", true},
                                         PixelCapCase{"convert:jpg", false}, PixelCapCase{"convert:tiff", false}),
                         [](const auto& info) {
                           std::string name = info.param.action;
                           std::replace(name.begin(), name.end(), ':', '_');
                           return name;
                         });

// A phone photo tagged "turn a quarter clockwise to view": each output holds its pixels only, or
// viewers would turn a flip or a rotation once more.
class TaggedPhoto : public HostileImages, public testing::WithParamInterface<std::string> {};

TEST_P(TaggedPhoto, LosesItsMetadataInEveryOutput) {
  const std::string& action = GetParam();
  VImage photo = test::noise_image(40, 20).copy();
  photo.set("orientation", 6);
  photo.set("exif-ifd0-Artist", "somebody");
  photo.jpegsave(in("phone.jpg").c_str());
  ASSERT_EQ(test::read_back(in("phone.jpg")).get_int("orientation"), 6);

  core::Expected<fs::path> written = core::fail("not run");
  if (action.starts_with("convert:")) {
    written = convert_image(in("phone.jpg"), action.substr(8), std::nullopt);
  } else if (action == "compress") {
    written = compress_image(in("phone.jpg"), std::nullopt);
  } else {
    written = edit_image(action, in("phone.jpg"), std::nullopt);
  }
  ASSERT_TRUE(written.has_value()) << written.error().message;
  VImage back = test::read_back(*written);
  // Some encoders write a fresh EXIF block of their own: it must say "as stored".
  if (back.get_typeof("orientation") != 0) {
    EXPECT_EQ(back.get_int("orientation"), 1) << written->filename();
  }
  for (const char* field : {"exif-ifd0-Artist", "xmp-data", "icc-profile-data"}) {
    EXPECT_EQ(back.get_typeof(field), 0u) << field << " in " << written->filename();
  }
}

INSTANTIATE_TEST_SUITE_P(Actions, TaggedPhoto,
                         testing::Values("flip", "rotate", "grayscale", "resizeHalf", "stripMetadata", "compress",
                                         "convert:jpg", "convert:png", "convert:webp", "convert:tiff"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), ':', '_');
                           return name;
                         });

}  // namespace
}  // namespace files
