/*
 * Checks, from one table, how a path's extension decides its kind and its category. Each row runs
 * as its own test: the extension is taken from the path in lower case, the kind from the path, and
 * the category from the extension. No file is opened, so the paths need not exist.
 */
#include "files/file_kinds.hpp"

#include <cctype>

#include <gtest/gtest.h>

#include "files/path_text.hpp"

namespace files {
namespace {

// Kind and category are separate answers: "csv" is of kind text but a spreadsheet, and "flac" is a
// plain file but audio.
struct KindCase {
  std::string path;
  std::string extension;
  std::string kind;
  std::string category;
};

class FileKinds : public testing::TestWithParam<KindCase> {};

TEST_P(FileKinds, FollowTheExtensionOnly) {
  const KindCase& row = GetParam();
  EXPECT_EQ(extension_text(row.path).value_or("<none>"), row.extension);
  EXPECT_EQ(file_kind(row.path), row.kind);
  EXPECT_EQ(file_category(row.extension), row.category);
}

INSTANTIATE_TEST_SUITE_P(Table, FileKinds,
                         testing::Values(KindCase{"/pics/Holiday.JPG", "jpg", "image", "image"},
                                         KindCase{"a.heic", "heic", "image", "image"},
                                         KindCase{"clip.MKV", "mkv", "video", "video"},
                                         KindCase{"notes.txt", "txt", "text", "document"},
                                         KindCase{"data.csv", "csv", "text", "spreadsheet"},
                                         KindCase{"page.HTML", "html", "text", "document"},
                                         KindCase{"song.flac", "flac", "file", "audio"},
                                         KindCase{"paper.pdf", "pdf", "file", "pdf"},
                                         KindCase{"deck.key", "key", "file", "presentation"},
                                         KindCase{"README", "", "file", "other"},
                                         KindCase{".profile", "", "file", "other"},
                                         KindCase{"archive.tar.gz", "gz", "file", "other"},
                                         KindCase{"bad\xff.png", "png", "image", "image"},
                                         KindCase{"photo.p\xffg", "<none>", "file", "other"}),
                         [](const auto& info) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names. The cast matters for the \xff rows, since isalnum is undefined
                           // for negative char values.
                           for (char c : info.param.path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace files
