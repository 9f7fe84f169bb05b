/*
 * Exercises describe_files on real files written to a temporary folder, and fit_in_box, the size
 * arithmetic behind the previews. The tests write their files, pass the paths in one call and read
 * the records back by position. A preview is judged by decoding its data URL into a picture again,
 * so the size of the preview and the reported size of the source are checked apart from each
 * other. Files that cannot be previewed must still give a record, while folders and missing paths
 * give none.
 */
#include "files/inspection.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/encoding.hpp"
#include "files/preview.hpp"
#include "image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace files {
namespace {

namespace fs = std::filesystem;

// The size of the PNG inside a preview data URL.
std::pair<int, int> preview_size(const std::string& url) {
  // The prefix is compared first and then cut off by its length, so the decoder sees the base64
  // text without it.
  const std::string prefix = "data:image/png;base64,";
  EXPECT_EQ(url.substr(0, prefix.size()), prefix);
  auto bytes = core::base64_decode(url.substr(prefix.size()));
  EXPECT_TRUE(bytes.has_value());
  // The image refers to the memory of `bytes` without copying it, so `bytes` has to outlive it.
  // The loader's name proves that the content is PNG and not merely labelled so.
  vips::VImage png = vips::VImage::new_from_buffer(bytes->data(), bytes->size(), "");
  EXPECT_STREQ(png.get_string("vips-loader"), "pngload_buffer");
  return {png.width(), png.height()};
}

// For calls that should give exactly one record. An empty list gives a default FileInfo, because
// front() on an empty vector is undefined; the failed size check has been reported by then.
core::FileInfo only(const std::vector<std::string>& paths) {
  auto records = describe_files(paths);
  EXPECT_TRUE(records.has_value());
  EXPECT_EQ(records->size(), 1u);
  return records->empty() ? core::FileInfo{} : records->front();
}

TEST(FitInBox, EnlargesAndShrinksKeepingProportions) {
  // The longer side becomes 520 and the other one is scaled and rounded: 3 x 2 gives 520 * 2 / 3 =
  // 346.67, so 347. For 10000 x 1 the height would be 0.052 and is held at 1, as a picture needs
  // at least one row.
  EXPECT_EQ(fit_in_box(100, 50, 520), std::make_pair(520, 260));
  EXPECT_EQ(fit_in_box(8000, 5000, 520), std::make_pair(520, 325));
  EXPECT_EQ(fit_in_box(3, 2, 520), std::make_pair(520, 347));
  EXPECT_EQ(fit_in_box(10000, 1, 520), std::make_pair(520, 1));
}

TEST(DescribeFiles, GivesAPreviewOfAnImageWithItsOwnSize) {
  test::TempDir dir;
  fs::path path = dir.path() / "Holiday.PNG";
  test::write_image(test::flat_image(100, 50, {200, 10, 10}), path);
  core::FileInfo info = only({path.string()});
  EXPECT_EQ(info.path, path.string());
  // The name keeps its case, while the extension is lowered and loses its dot.
  EXPECT_EQ(info.name, "Holiday.PNG");
  EXPECT_EQ(info.extension, "png");
  EXPECT_EQ(info.kind, "image");
  EXPECT_EQ(info.size, fs::file_size(path));
  ASSERT_TRUE(info.preview.has_value());
  // The preview is enlarged to the box, 100 x 50 becoming 520 x 260, whereas width and height
  // below are those of the file.
  EXPECT_EQ(preview_size(*info.preview), std::make_pair(520, 260));
  EXPECT_EQ(info.width, 100u);
  EXPECT_EQ(info.height, 50u);
  core::Json json = core::to_json(info);
  std::vector<std::string> keys;
  // The keys are compared as a list, so their order in the JSON is fixed here as well as their
  // names.
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "extension", "kind", "size", "modified", "preview", "width",
                                            "height"}));
}

TEST(DescribeFiles, PreviewsEachFormatTheLibraryReadsFoundByContent) {
  test::TempDir dir;
  vips::VImage picture = test::noise_image(64, 32);
  struct Row {
    const char* name;
    const char* suffix;
  };
  std::vector<std::string> paths;
  // png-named.jpg holds PNG data under a JPEG name and gets its preview only if the content
  // decides. A null suffix marks the BMP, which is saved through the ImageMagick saver with its
  // format given as an option.
  for (const Row& row : {Row{"a.jpg", ".jpg"}, Row{"b.webp", ".webp"}, Row{"c.tif", ".tif"}, Row{"d.gif", ".gif"},
                         Row{"png-named.jpg", ".png"}, Row{"e.bmp", nullptr}}) {
    fs::path path = dir.path() / row.name;
    if (row.suffix) {
      test::write_image(picture, path, row.suffix);
    } else {
      picture.magicksave(path.c_str(), vips::VImage::option()->set("format", "bmp"));
    }
    paths.push_back(path.string());
  }
  auto records = describe_files(paths);
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), paths.size());
  for (const core::FileInfo& info : *records) {
    ASSERT_TRUE(info.preview.has_value()) << info.name;
    EXPECT_EQ(preview_size(*info.preview), std::make_pair(520, 260)) << info.name;
    EXPECT_EQ(info.width, 64u) << info.name;
  }
}

TEST(DescribeFiles, RefusesMoreThanFortyMillionPixelsFromTheHeader) {
  test::TempDir dir;
  fs::path exact = dir.path() / "exact.png";
  fs::path over = dir.path() / "over.png";
  // 8000 x 5000 is exactly 40,000,000 pixels and still accepted; one more row makes 40,008,000 and
  // is refused. The limit is therefore inclusive.
  test::write_image(test::flat_image(8000, 5000, {0}), exact);
  test::write_image(test::flat_image(8000, 5001, {0}), over);
  auto records = describe_files({exact.string(), over.string()});
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 2u);
  ASSERT_TRUE((*records)[0].preview.has_value());
  EXPECT_EQ(preview_size(*(*records)[0].preview), std::make_pair(520, 325));
  EXPECT_EQ((*records)[0].width, 8000u);
  // A refusal does not drop the file or fail the call: the record stays, with its kind but without
  // preview, width and height.
  const core::FileInfo& refused = (*records)[1];
  EXPECT_EQ(refused.kind, "image");
  EXPECT_FALSE(refused.preview.has_value());
  EXPECT_FALSE(refused.width.has_value());
  EXPECT_FALSE(refused.height.has_value());
}

TEST(DescribeFiles, GivesNoPreviewForWhatCannotBePreviewed) {
  test::TempDir dir;
  fs::path big = dir.path() / "big.png";
  // At 10 x 10 this picture is far below the pixel limit, so what rules it out is the length of
  // the file.
  test::write_image(test::flat_image(10, 10, {0}), big);
  fs::resize_file(big, 70ull * 1024 * 1024);  // a valid header followed by 70 MiB of nothing
  fs::path broken = dir.path() / "broken.png";
  std::ofstream(broken) << "\x89PNG\r\n\x1a\nnot really";
  fs::path random = dir.path() / "random.jpg";
  std::ofstream(random) << "these are not the bytes of a picture";
  // The string below is built with its length, 4 + 8 + 4 + 8 = 24 bytes, because the literal
  // begins with zero bytes and would otherwise end at once.
  fs::path heic = dir.path() / "phone.heic";
  // The start of a HEIF container: a format the previews do not read.
  std::ofstream(heic) << std::string(
      "\0\0\0\x18"
      "ftypheic\0\0\0\0mif1heic",
      24);
  fs::path video = dir.path() / "clip.mp4";
  std::ofstream(video) << "mp4";
  fs::path readme = dir.path() / "README";
  std::ofstream(readme) << "hello";
  auto records =
      describe_files({big.string(), broken.string(), random.string(), heic.string(), video.string(), readme.string()});
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 6u);
  for (const core::FileInfo& info : *records) {
    EXPECT_FALSE(info.preview.has_value()) << info.name;
    EXPECT_FALSE(info.width.has_value()) << info.name;
  }
  // The kind follows the name, not the content: the unreadable heic is still an image and three
  // letters of text are a video. README has no extension and is therefore "other".
  EXPECT_EQ((*records)[3].kind, "image");
  EXPECT_EQ((*records)[4].kind, "video");
  EXPECT_EQ((*records)[5].kind, "other");
  EXPECT_EQ((*records)[5].extension, "");
  EXPECT_EQ((*records)[5].name, "README");
}

TEST(DescribeFiles, SkipsFoldersAndMissingPathsAndKeepsRepeats) {
  test::TempDir dir;
  EXPECT_TRUE(describe_files({}).value().empty());
  EXPECT_TRUE(describe_files({dir.path().string(), (dir.path() / "missing").string()}).value().empty());
  fs::path notes = dir.path() / "notes.txt";
  std::ofstream(notes) << "abc";
  // The folder in the middle drops out and the repeated file is described twice, so three paths
  // give two records. A record's index therefore need not match the index of its path.
  auto records = describe_files({notes.string(), dir.path().string(), notes.string()});
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ(core::to_json((*records)[0]), core::to_json((*records)[1]));
  EXPECT_EQ((*records)[0].kind, "document");
  EXPECT_EQ((*records)[0].size, 3u);
}

TEST(DescribeFiles, WritesTheModificationTimeInWholeSecondsAndNullBefore1970) {
  test::TempDir dir;
  fs::path recent = dir.path() / "recent.txt";
  fs::path old = dir.path() / "old.txt";
  std::ofstream(recent) << "a";
  std::ofstream(old) << "b";
  // The first entry is the access time, left alone by UTIME_OMIT, and the second the modification
  // time. Its extra 0.9 seconds must be cut off, not rounded up, to give 1,700,000,000 below.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 900'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, recent.c_str(), times, 0), 0);
  // One day before the epoch. Such a time becomes null in the JSON, not a negative number.
  times[1] = {-86400, 0};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  auto records = describe_files({recent.string(), old.string()});
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ((*records)[0].modified, 1'700'000'000);
  EXPECT_FALSE((*records)[1].modified.has_value());
  EXPECT_TRUE(core::to_json((*records)[1])["modified"].is_null());
}

TEST(DescribeFiles, PreviewsManyFilesInTheirOrder) {
  test::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 1; i <= 24; ++i) {
    fs::path path = dir.path() / ("p" + std::to_string(i) + ".png");
    // The width equals the file's number, so a picture's data that lands in another file's record
    // shows up even when the paths are in order.
    test::write_image(test::flat_image(i, 10, {double(i)}), path);
    paths.push_back(path.string());
  }
  auto records = describe_files(paths);
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), paths.size());
  for (int i = 1; i <= 24; ++i) {
    EXPECT_EQ((*records)[i - 1].path, paths[i - 1]);
    EXPECT_EQ((*records)[i - 1].width, static_cast<std::uint32_t>(i));
  }
}

}  // namespace
}  // namespace files
