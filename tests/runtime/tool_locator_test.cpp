/*
 * Tests the search for external programs over a temporary tree: PATH first, then a list of install
 * folders whose hits are cached. The fixture hands its `places` to the locator through a callback,
 * so a test can change PATH or the folders between two searches and the same locator sees the
 * change. Further tests cover the other names of ImageMagick, the preference among PDF engines and
 * the standard Linux folder list.
 */
#include "runtime/tool_locator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/temp_dir.hpp"

namespace runtime {
namespace {

namespace fs = std::filesystem;

// A locator over folders of a temporary tree: PATH and the install folders are what the test sets.
class Locator : public testing::Test {
 protected:
  // Can be called again for the same name, since create_directories accepts a folder that exists.
  fs::path folder(const std::string& name) {
    fs::path path = temp.path() / name;
    fs::create_directories(path);
    return path;
  }

  // The default body prints nothing, which matters where the locator judges a program by its
  // output.
  fs::path tool(const std::string& in, const std::string& name, const std::string& body = "exit 0") {
    fs::path path = folder(in) / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  // Replaces the earlier PATH and creates the named folders: {"a", "b"} gives "<temp>/a:<temp>/b".
  // The colon is left out before the first entry, because an empty PATH element means the current
  // directory.
  void set_path(std::initializer_list<std::string> names) {
    places.path.clear();
    for (const auto& name : names) places.path += (places.path.empty() ? "" : ":") + folder(name).string();
  }

  test::TempDir temp;
  ToolPlaces places;
  ToolLocator locator{[this] { return places; }};
};

TEST_F(Locator, PathComesFirstAndIsNeverCached) {
  fs::path installed = tool("opt", "ffmpeg");
  places.folders = {folder("opt")};
  EXPECT_EQ(locator.find("ffmpeg"), installed);  // cached now

  fs::path on_path = tool("bin", "ffmpeg");
  set_path({"bin"});
  // The cached hit in "opt" must not hide a program that has since appeared on PATH.
  EXPECT_EQ(locator.find("ffmpeg"), on_path);
  fs::remove(on_path);
  // The PATH hit was not stored, so once the file is gone the search falls back to the install
  // folder.
  EXPECT_EQ(locator.find("ffmpeg"), installed);
}

TEST_F(Locator, InstallFolderFindsAreCachedUntilCleared) {
  fs::path first = tool("one", "pandoc");
  fs::path second = tool("two", "pandoc");
  // Only the parent of "x" is created, so the first entry really does not exist and the search
  // must go on past it.
  places.folders = {folder("missing-folder-is-skipped") / "x", folder("one"), folder("two")};
  EXPECT_EQ(locator.find("pandoc"), first);

  // The cache answers without looking at the file again, even once it is gone.
  fs::remove(first);
  EXPECT_EQ(locator.find("pandoc"), first);
  locator.clear_cache();
  EXPECT_EQ(locator.find("pandoc"), second);
  fs::remove(second);
  locator.clear_cache();
  EXPECT_EQ(locator.find("pandoc"), std::nullopt);
  // A miss is not remembered: a program installed afterwards is found.
  fs::path later = tool("two", "pandoc");
  EXPECT_EQ(locator.find("pandoc"), later);
}

TEST_F(Locator, SkipsWhatCannotBeRun) {
  // This file has no execute bit. The directory of the same name below does have such bits, so
  // looking at permissions alone would accept it.
  fs::path plain = folder("plain") / "lame";
  std::ofstream(plain) << "not a program";
  fs::create_directories(folder("dir") / "lame");
  fs::path real = tool("real", "lame");
  places.folders = {folder("plain"), folder("dir"), folder("real")};
  // The unusable candidates sit on PATH as well as in the install folders, so both stages of the
  // search must skip them.
  set_path({"plain", "dir"});
  EXPECT_EQ(locator.find("lame"), real);
}

TEST_F(Locator, CacheIsKeptPerName) {
  fs::path typst = tool("opt", "typst");
  places.folders = {folder("opt")};
  EXPECT_EQ(locator.find("typst"), typst);
  EXPECT_EQ(locator.find("Typst"), std::nullopt);  // letter case counts
  EXPECT_EQ(locator.find("tectonic"), std::nullopt);
}

TEST_F(Locator, FindsImageMagickUnderItsOtherNames) {
  const std::string says_imagemagick = "echo 'Version: ImageMagick 6.9.11-60 Q16 x86_64'";
  // A plain "convert" is accepted here because its output names ImageMagick.
  fs::path convert = tool("path-convert", "convert", says_imagemagick);
  set_path({"path-convert"});
  EXPECT_EQ(locator.find("magick"), convert);

  fs::path debian = tool("path-im6", "convert-im6.q16");
  // "path-convert" still comes first on PATH, so the order of names outweighs the order of
  // folders. The versioned script prints nothing and is accepted by its name.
  set_path({"path-convert", "path-im6"});
  EXPECT_EQ(locator.find("magick"), debian);  // the versioned name goes before plain "convert"

  fs::path magick = tool("path-magick", "magick");
  set_path({"path-convert", "path-im6", "path-magick"});
  EXPECT_EQ(locator.find("magick"), magick);
}

TEST_F(Locator, TakesConvertOnlyWhenItIsImageMagicks) {
  // Same program name but another product's output, offered both on PATH and in an install folder,
  // and refused in both.
  tool("gm", "convert", "echo 'GraphicsMagick 1.4 2020-01-01 Q16 http://www.GraphicsMagick.org/'");
  set_path({"gm"});
  places.folders = {folder("gm")};
  EXPECT_EQ(locator.find("magick"), std::nullopt);

  // Debian's alternatives link is recognised by its target without running it.
  fs::path target = tool("lib", "convert-im6.q16", "exit 1");
  // The target fails when run and its folder is not searched, so only reading the link can
  // identify it. The result is the link's own path, not the target's.
  fs::create_symlink(target, folder("alt") / "convert");
  set_path({"gm", "alt"});
  EXPECT_EQ(locator.find("magick"), folder("alt") / "convert");
  // A "convert" is never mistaken for another tool.
  EXPECT_EQ(locator.find("convert-im6.q16"), std::nullopt);
}

TEST_F(Locator, PdfEnginesInTheirOrder) {
  places.folders = {folder("opt")};
  EXPECT_EQ(find_pdf_engine(locator), std::nullopt);
  // Engines are added from least to most preferred: typst beats wkhtmltopdf, then xelatex beats
  // typst although the earlier searches had already missed it.
  tool("opt", "wkhtmltopdf");
  fs::path typst = tool("opt", "typst");
  EXPECT_EQ(find_pdf_engine(locator), typst);
  fs::path xelatex = tool("opt", "xelatex");
  EXPECT_EQ(find_pdf_engine(locator), xelatex);
}

TEST(LinuxToolFolders, HomeFoldersOnlyWithAHome) {
  auto with_home = linux_tool_folders(fs::path("/home/ann"));
  // front() on an empty vector is undefined, so the test must stop here if the list is empty.
  ASSERT_FALSE(with_home.empty());
  EXPECT_EQ(with_home.front(), "/home/ann/.local/bin");
  for (const char* expected :
       {"/usr/local/bin", "/snap/bin", "/home/ann/.local/share/flatpak/exports/bin", "/var/lib/flatpak/exports/bin"}) {
    EXPECT_NE(std::find(with_home.begin(), with_home.end(), fs::path(expected)), with_home.end()) << expected;
  }
  // Without a home, entries built from it must be absent, not shortened to relative paths such as
  // ".local/bin".
  for (const fs::path& folder : linux_tool_folders(std::nullopt)) {
    EXPECT_FALSE(folder.string().starts_with("/home/ann")) << folder;
    EXPECT_TRUE(folder.is_absolute()) << folder;
  }
}

}  // namespace
}  // namespace runtime
