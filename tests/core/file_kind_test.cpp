/*
 * Checks that file_kind sorts a path into image, video, text or file by its extension alone, with
 * plain strings and no files on disk.
 */
#include "core/file_kind.hpp"

#include <gtest/gtest.h>

namespace core {
namespace {

// Only the last extension counts, so "photo.png.txt" is text. A name that merely starts with a dot
// has none, yet "..png" has "." before its extension and is an image. A trailing slash is ignored,
// so "/dir.png/" is an image as well.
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
    EXPECT_EQ(file_kind(row.path), row.kind) << row.path;
  }
}

}  // namespace
}  // namespace core
