/*
 * Checks how image and text files are loaded for the editor and how edited results are saved
 * beside their source. Each fixture test works on real files in its own temporary directory, with
 * small helpers making PNGs, base64 text and oversized files. Loading goes from the name to the
 * file's type and size and then to its content, and the expected messages show which check
 * answered first. Saving validates the data before it picks a free name, and a failed save must
 * leave no file behind. The last part lowers a process-wide file size limit to make real writes
 * fail halfway.
 */
#include "files/editor_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <span>
#include <vips/vips8>

#include "core/encoding.hpp"
#include "core/image_library.hpp"
#include "support/temp_dir.hpp"

namespace files {
namespace {

namespace fs = std::filesystem;

// Gives an all-black PNG, which compresses so well that a picture of millions of pixels stays a
// small file. The image library must be started before the first vips call.
std::string png_bytes(int width, int height, int bands = 3, VipsBandFormat format = VIPS_FORMAT_UCHAR) {
  core::ensure_image_library();
  vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", bands)).cast(format);
  // Three or more bands are tagged as RGB of the matching depth, so that 16-bit samples are saved
  // as 16-bit colour.
  if (bands >= 3)
    image = image.copy(vips::VImage::option()->set(
        "interpretation", format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB));
  void* data = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(".png", &data, &size);
  std::string out(static_cast<char*>(data), size);
  // vips allocates the buffer with GLib, so it is copied into the string first and then released
  // with g_free.
  g_free(data);
  return out;
}

std::string base64_of(const std::string& bytes) {
  return core::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A file of `size` zero bytes that takes no room on disk.
void sparse_file(const fs::path& path, std::uint64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Growing an empty file this way leaves a hole that reads as zeros, which makes files just over
  // a limit cheap to create.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class EditorFiles : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(EditorFiles, ImageDataUrlTakesItsTypeFromTheExtensionAlone) {
  std::string png = png_bytes(3, 2);
  const std::pair<const char*, const char*> rows[] = {
      {"photo.PNG", "image/png"}, {"x.jpg", "image/jpeg"}, {"scan.heic", "image/heic"}, {"a.heif", "image/heic"},
      {"b.avif", "image/avif"},   {"c.tif", "image/tiff"}, {"d.bmp", "image/bmp"},      {"e.webp", "image/webp"},
  };
  // The same PNG bytes are stored under each name, so a type such as image/jpeg can only come from
  // the extension.
  for (const auto& [name, mime] : rows) {
    write_file(dir.path() / name, png);
    auto url = load_image_data_url(dir.path() / name);
    ASSERT_TRUE(url) << name << ": " << url.error().message;
    EXPECT_EQ(*url, std::string("data:") + mime + ";base64," + base64_of(png)) << name;
  }
}

TEST_F(EditorFiles, OtherNamesAreRefusedBeforeTheFileIsRead) {
  // None of these files exists. Getting the "not supported" message and not "No such file" proves
  // that the name is checked first. ".png" is a hidden file without an extension.
  for (const char* name : {"notes.txt", ".png", "noextension"}) {
    EXPECT_EQ(load_image_data_url(dir.path() / name).error().message, "This file is not a supported image.") << name;
  }
  // With an accepted extension the file itself is examined, and a directory is told apart from a
  // missing file.
  fs::create_directory(dir.path() / "folder.png");
  EXPECT_EQ(load_image_data_url(dir.path() / "folder.png").error().message, "errNotAFile");
  EXPECT_EQ(load_image_data_url(dir.path() / "missing.png").error().message, "No such file or directory (os error 2)");
}

TEST_F(EditorFiles, PixelCountIsLimitedHoweverSmallTheFile) {
  // 8000 × 5001 is 40,008,000 pixels and is refused; 8000 × 5000 is exactly 40,000,000 and passes,
  // so the limit is inclusive.
  write_file(dir.path() / "wide.png", png_bytes(8000, 5001, 1));
  write_file(dir.path() / "fits.png", png_bytes(8000, 5000, 1));
  EXPECT_EQ(load_image_data_url(dir.path() / "wide.png").error().message, "errImageTooLarge");
  EXPECT_TRUE(load_image_data_url(dir.path() / "fits.png"));
}

TEST_F(EditorFiles, ImageFileSizeIsLimitedToSixtyFourMebibytes) {
  // Zero bytes are no image format, so only the size decides.
  sparse_file(dir.path() / "edge.png", kImageFileLimit);
  sparse_file(dir.path() / "over.png", kImageFileLimit + 1);
  auto edge = load_image_data_url(dir.path() / "edge.png");
  ASSERT_TRUE(edge) << edge.error().message;
  // 64 MiB is 67,108,864 bytes, which leaves 1 when divided by 3. The 22,369,621 full groups give
  // four characters each, and the last byte adds one padded group of four.
  EXPECT_EQ(edge->size(), std::string("data:image/png;base64,").size() + kImageFileLimit / 3 * 4 + 4);
  EXPECT_EQ(load_image_data_url(dir.path() / "over.png").error().message, "errImageTooLarge");
}

TEST(Utf8Fault, NamesTheSequenceAndWhereItStarts) {
  // An invalid sequence is counted up to the byte that breaks it: E2 82 is a good start, so "Z"
  // after it gives 2 bytes. ED A0 would begin a surrogate and F4 90 a code point above U+10FFFF,
  // so only their first byte counts. Input that ends inside a sequence still valid so far is
  // called incomplete, and the index is where that sequence starts.
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"", std::nullopt},
      {"\xEF\xBB\xBFplain \xE4\xB8\xAD \xF0\x9F\x98\x80", std::nullopt},
      {"\xFF\xFEh\0i\0", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"a\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"a\xE2\x82Z", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"xy\xF0\x90\x80Z", "invalid utf-8 sequence of 3 bytes from index 2"},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xF0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& [bytes, fault] : rows) EXPECT_EQ(utf8_fault(bytes), fault) << bytes;
}

TEST_F(EditorFiles, TextIsReturnedAsItStands) {
  // The byte order mark and the CRLF must both survive loading; nothing is normalized.
  write_file(dir.path() / "bom.txt", "\xEF\xBB\xBFline\r\nnext");
  write_file(dir.path() / "empty.md", "");
  // The explicit length keeps the trailing zero byte, which a plain C string would lose.
  write_file(dir.path() / "utf16.txt", std::string("\xFF\xFEh\0", 4));
  EXPECT_EQ(load_text_file(dir.path() / "bom.txt").value(), "\xEF\xBB\xBFline\r\nnext");
  EXPECT_EQ(load_text_file(dir.path() / "empty.md").value(), "");
  EXPECT_EQ(load_text_file(dir.path() / "utf16.txt").error().message, "invalid utf-8 sequence of 1 bytes from index 0");
  sparse_file(dir.path() / "big.txt", kTextLimit + 1);
  EXPECT_EQ(load_text_file(dir.path() / "big.txt").error().message, "errTextTooLarge");
}

TEST_F(EditorFiles, TextIsSavedUnderAFreshNameEachTime) {
  fs::path source = dir.path() / "page.png";
  // Without a suffix the name gets " (OCR)". The second save finds that name taken and moves on to
  // " (OCR) 2", so no earlier result is overwritten.
  auto first = write_text_near(source, "hello\r\n", std::nullopt, std::nullopt);
  auto second = write_text_near(source, "", std::nullopt, std::nullopt);
  auto plain = write_text_near(source, "x", std::string(""), std::nullopt);
  // The target folder does not exist yet and is created by the save, parents included.
  auto custom = write_text_near(source, "y", std::nullopt, dir.path() / "made" / "here");
  ASSERT_TRUE(first && second && plain && custom);
  EXPECT_EQ(*first, dir.path() / "page (OCR).txt");
  EXPECT_EQ(*second, dir.path() / "page (OCR) 2.txt");
  EXPECT_EQ(*plain, dir.path() / "page.txt");
  EXPECT_EQ(*custom, dir.path() / "made" / "here" / "page (OCR).txt");
  EXPECT_EQ(read_all(*first), "hello\r\n");
  EXPECT_EQ(read_all(*second), "");

  EXPECT_EQ(write_text_near(source, std::string(kTextLimit + 1, 'a'), std::nullopt, std::nullopt).error().message,
            "errTextTooLarge");
  // 3 would be the next free number, so its absence shows that the oversized text was refused
  // before a file was made.
  EXPECT_FALSE(fs::exists(dir.path() / "page (OCR) 3.txt"));
}

TEST_F(EditorFiles, ImageDataIsSavedAsPngWhateverThePrefixSays) {
  fs::path source = dir.path() / "holiday.jpg";
  // Four bands give the picture an alpha channel, which the saved file must still have.
  std::string png = png_bytes(4, 3, 4);
  auto out = write_image_data_url(source, "data:image/jpeg;base64," + base64_of(png), std::nullopt, std::nullopt);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out, dir.path() / "holiday (annotated).png");
  // Whatever stands before the first comma is ignored: neither this text nor "image/jpeg" above
  // changes the PNG that is written.
  auto other = write_image_data_url(source, "anything at all," + base64_of(png), std::string(" (x)"), std::nullopt);
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_EQ(*other, dir.path() / "holiday (x).png");

  vips::VImage written = vips::VImage::new_from_file(out->c_str());
  EXPECT_EQ(written.width(), 4);
  EXPECT_EQ(written.height(), 3);
  EXPECT_EQ(written.bands(), 4);
}

TEST_F(EditorFiles, SavedPngKeepsSixteenBitSamples) {
  // Going through 8 bits on the way would still give a readable PNG, so the sample format is
  // checked after reading back.
  std::string deep = png_bytes(2, 2, 3, VIPS_FORMAT_USHORT);
  auto out = write_image_data_url(dir.path() / "deep.png", "," + base64_of(deep), std::nullopt, std::nullopt);
  ASSERT_TRUE(out) << out.error().message;
  vips::VImage written = vips::VImage::new_from_file(out->c_str());
  EXPECT_EQ(written.format(), VIPS_FORMAT_USHORT);
  EXPECT_EQ(written.bands(), 3);
}

TEST_F(EditorFiles, BadImageDataIsRefusedBeforeAnythingIsWritten) {
  fs::path source = dir.path() / "shot.png";
  std::string payload = base64_of(png_bytes(4, 4));
  // A line break is put after eight characters, hence symbol 10 at offset 8: whitespace inside the
  // base64 is not skipped.
  std::string broken = payload.substr(0, 8) + "\n" + payload.substr(8);
  // The rows fail at successive stages: splitting at the comma, base64 decoding, format detection
  // and the pixel limit. Five characters can't be base64, as one is left over after a group of
  // four, while "Zg" has a possible length but lacks its "==".
  const std::pair<std::string, std::string> rows[] = {
      {"no comma at all", "Invalid image data."},
      {"data:image/png;base64," + broken, "Invalid image data: Invalid symbol 10, offset 8."},
      {"," + payload.substr(0, 5), "Invalid image data: Invalid input length: 5"},
      {",Zg", "Invalid image data: Invalid padding"},
      {",", "Could not decode edited image: The image format could not be determined"},
      {"," + base64_of(png_bytes(8000, 5001, 1)), "errImageTooLarge"},
  };
  for (const auto& [url, message] : rows) {
    EXPECT_EQ(write_image_data_url(source, url, std::nullopt, std::nullopt).error().message, message);
  }
  std::string damaged = png_bytes(64, 64);
  // Half a PNG still starts with the right signature, so it is recognized as an image and fails
  // because its data is cut short.
  damaged.resize(damaged.size() / 2);
  auto failed = write_image_data_url(source, "," + base64_of(damaged), std::nullopt, std::nullopt);
  EXPECT_TRUE(failed.error().message.starts_with("Could not decode edited image: ")) << failed.error().message;
  EXPECT_FALSE(fs::exists(dir.path() / "shot (annotated).png"));
}

TEST_F(EditorFiles, ImageDataSizeIsLimited) {
  fs::path source = dir.path() / "big.png";
  // The comma brings the whole url to one character more than kDataUrlLimit.
  std::string url = "," + std::string(kDataUrlLimit, 'A');
  EXPECT_EQ(write_image_data_url(source, url, std::nullopt, std::nullopt).error().message, "errEditDataTooLarge");
  // 64 MiB and three bytes more decoded.
  url = "," + std::string((kImageFileLimit + 3) / 3 * 4, 'A');
  EXPECT_EQ(write_image_data_url(source, url, std::nullopt, std::nullopt).error().message, "errEditDataTooLarge");
}

}  // namespace
}  // namespace files

namespace files {
namespace {

// Files of this process may grow to `bytes` only; a write past it fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    // By default SIGXFSZ ends the process. It has to be ignored before the limit drops, or the
    // first oversized write would kill the test run instead of returning EFBIG.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = m_saved;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, which the destructor depends on.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    // The old handler returns only after the limit is lifted, so no write can meet the low limit
    // with the signal active.
    std::signal(SIGXFSZ, m_handler);
  }

 private:
  rlimit m_saved{};
  void (*m_handler)(int) = nullptr;
};

TEST_F(EditorFiles, ASaveThatFailsWhileWritingLeavesNoFileUnderAnyName) {
  core::ensure_image_library();
  // Noise hardly compresses, so the PNG outgrows the 16,384 byte limit; a black picture would fit
  // and the save would succeed. The size assertion below guards this.
  vips::VImage noise = vips::VImage::gaussnoise(300, 300).cast(VIPS_FORMAT_UCHAR);
  void* data = nullptr;
  std::size_t size = 0;
  noise.write_to_buffer(".png", &data, &size);
  std::string png(static_cast<char*>(data), size);
  g_free(data);
  ASSERT_GT(png.size(), 16384u);
  fs::path source = dir.path() / "scan.png";
  write_file(source, "source");
  std::string url = "," + base64_of(png);
  std::string text(65536, 't');

  // The results are declared outside the limited scope so they can be checked after it, and "not
  // run" would show up if a call were skipped.
  core::Expected<fs::path> image = core::fail("not run");
  core::Expected<fs::path> words = core::fail("not run");
  {
    // The limit affects the whole process, so the scope holds just the two saves and ends before
    // any checks or reporting.
    FileSizeLimit limit(16384);
    image = write_image_data_url(source, url, std::nullopt, std::nullopt);
    words = write_text_near(source, text, std::nullopt, std::nullopt);
  }
  const std::pair<core::Expected<fs::path>*, fs::path> rows[] = {
      {&image, dir.path() / "scan (annotated).png"},
      {&words, dir.path() / "scan (OCR).txt"},
  };
  for (const auto& [result, named] : rows) {
    ASSERT_FALSE(*result) << named;
    EXPECT_EQ(result->error().message, "Could not write " + named.string() + ": File too large (os error 27)");
  }
  // Listing the directory also catches temporary files under unexpected names, which checking the
  // two target names would miss.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"scan.png"});
}

}  // namespace
}  // namespace files
