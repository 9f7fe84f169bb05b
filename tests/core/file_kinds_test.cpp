/*
 * Checks three related functions on the same paths: the lower-cased extension, the coarse kind and
 * the finer category. The table-driven suite runs all three for each row, and a second test adds
 * edge cases for the kind. No file is opened, so the name alone decides.
 */
#include "core/file_kinds.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "core/path_text.hpp"

namespace core {
namespace {

struct KindCase {
  std::string path;
  std::string extension;
  std::string kind;
  std::string category;
};

class FileKinds : public testing::TestWithParam<KindCase> {};

TEST_P(FileKinds, FollowTheExtensionOnly) {
  const KindCase& row = GetParam();
  // The two cases differ: "README" has an empty extension, while "photo.p\xffg" has a broken byte
  // in its extension and gives no value. A broken byte before the dot, as in "bad\xff.png", does
  // no harm.
  EXPECT_EQ(core::extension_text(row.path).value_or("<none>"), row.extension);
  EXPECT_EQ(core::file_kind(row.path), row.kind);
  // The category is looked up from the expected extension and not from the path, so a wrong result
  // above cannot spoil this check.
  EXPECT_EQ(core::file_category(row.extension), row.category);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileKinds,
    testing::Values(
        KindCase{"/pics/Holiday.JPG", "jpg", "image", "image"}, KindCase{"a.heic", "heic", "image", "image"},
        KindCase{"clip.MKV", "mkv", "video", "video"}, KindCase{"notes.txt", "txt", "text", "document"},
        KindCase{"data.csv", "csv", "text", "spreadsheet"}, KindCase{"book.XLSM", "xlsm", "file", "spreadsheet"},
        KindCase{"addin.xlam", "xlam", "file", "spreadsheet"}, KindCase{"page.HTML", "html", "text", "document"},
        KindCase{"song.flac", "flac", "file", "audio"}, KindCase{"paper.pdf", "pdf", "file", "pdf"},
        KindCase{"deck.key", "key", "file", "presentation"}, KindCase{"README", "", "file", "other"},
        KindCase{".profile", "", "file", "other"}, KindCase{"archive.tar.gz", "gz", "file", "other"},
        KindCase{"bad\xff.png", "png", "image", "image"}, KindCase{"photo.p\xffg", "<none>", "file", "other"}),
    [](const auto& info) {
      std::string name;
      // GoogleTest allows only letters, digits and underscores in these names, and they must be
      // unique, so "a.heic" becomes "a_heic". The cast is needed because isalnum must not be given
      // a negative value, which a byte such as 0xff is where char is signed.
      for (char c : info.param.path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The last name decides: "/a.jpg/b" ignores the folder's extension, and in "/a.png/.." the last
// name is "..", which has none.
TEST(FileKind, ComesFromTheLowerCasedExtensionOfTheLastName) {
  struct Row {
    std::string_view path;
    std::string_view kind;
  };
  for (Row row : {Row{"/a/b.PNG", "image"},     Row{"c.jpeg", "image"},      Row{"x.avif", "image"},
                  Row{"x.HEIF", "image"},       Row{"/v/clip.MkV", "video"}, Row{"m.m4v", "video"},
                  Row{"notes.md", "text"},      Row{"t.HTM", "text"},        Row{"data.tsv", "text"},
                  Row{"song.mp3", "file"},      Row{"doc.pdf", "file"},      Row{"archive.tar.gz", "file"},
                  Row{"photo.png.txt", "text"}, Row{".png", "file"},         Row{"/home/u/.profile", "file"},
                  Row{"..png", "image"},        Row{"name.", "file"},        Row{"README", "file"},
                  Row{"/dir.png/", "image"},    Row{"/a.png/..", "file"},    Row{"/a.jpg/b", "file"},
                  Row{"x.p\xffng", "file"},     Row{"x.pngé", "file"},       Row{"", "file"}}) {
    EXPECT_EQ(core::file_kind(row.path), row.kind) << row.path;
  }
}

}  // namespace
}  // namespace core
