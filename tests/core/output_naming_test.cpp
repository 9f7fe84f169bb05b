/*
 * Exercises how output files get their names, against real files in a temporary folder.
 * output_path_for only looks for a free name, create_output_file also claims it by creating the
 * file, and name_output_file moves an already produced file to its final name. They share one
 * scheme: the stem of the source, a suffix if there is one, a number from 2 upwards when the name
 * is taken, then the extension. The later tests cover links, folders that cannot be made,
 * concurrent writers and names holding a NUL byte.
 */
#include "core/output_naming.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "support/temp_dir.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

struct NamingCase {
  std::string label;
  std::string source;              // relative to the test folder
  std::vector<std::string> taken;  // files (or, ending in "/", folders) already there
  std::string suffix;
  std::string extension;
  std::string expected;  // relative to the test folder
};

// The parameterized tests register as Names/OutputPathFor, so the plain TESTs below can use the
// same suite name without clashing with this fixture.
class OutputPathFor : public testing::TestWithParam<NamingCase> {};

TEST_P(OutputPathFor, ChoosesTheFirstFreeName) {
  const NamingCase& row = GetParam();
  test::TempDir dir;
  // Only the listed names are put in place. The source itself is mostly absent, so choosing a name
  // must not depend on its existence.
  for (const std::string& name : row.taken) {
    if (name.ends_with('/')) {
      fs::create_directories(dir.path() / name);
    } else {
      touch(dir.path() / name);
    }
  }
  auto path = core::output_path_for(dir.path() / row.source, std::nullopt, row.suffix, row.extension);
  ASSERT_TRUE(path.has_value()) << path.error().message;
  EXPECT_EQ(*path, dir.path() / row.expected);
}

// The first candidate has no number and the second gets 2, so two taken names lead to 3. Only the
// last extension is cut: a.b.c.png keeps a.b.c. A leading dot does not start an extension, hence
// .profile.txt. The source gets no special treatment either: converting a.png to png finds its own
// name taken and yields "a 2.png".
INSTANTIATE_TEST_SUITE_P(
    Names, OutputPathFor,
    testing::Values(
        NamingCase{"FreeNameHasNoNumber", "IMG_1.JPG", {}, " (cropped)", "jpg", "IMG_1 (cropped).jpg"},
        NamingCase{
            "TakenNameGetsTwo", "IMG_1.JPG", {"IMG_1 (cropped).jpg"}, " (cropped)", "jpg", "IMG_1 (cropped) 2.jpg"},
        NamingCase{"TwoTakenGetsThree",
                   "IMG_1.JPG",
                   {"IMG_1 (cropped).jpg", "IMG_1 (cropped) 2.jpg"},
                   " (cropped)",
                   "jpg",
                   "IMG_1 (cropped) 3.jpg"},
        NamingCase{"PlainConversionHasNoSuffix", "IMG_1.JPG", {"IMG_1.png"}, "", "png", "IMG_1 2.png"},
        NamingCase{"AFolderTakesTheName", "a.png", {"a.jpg/"}, "", "jpg", "a 2.jpg"},
        NamingCase{"OnlyTheLastExtensionGoes", "a.b.c.png", {}, "", "jpg", "a.b.c.jpg"},
        NamingCase{"NoExtension", "README", {}, " (text)", "txt", "README (text).txt"},
        NamingCase{"LeadingDotIsItsOwnStem", ".profile", {}, "", "txt", ".profile.txt"},
        NamingCase{"StemKeepsItsCase", "Holiday.PNG", {"Holiday.jpg"}, "", "jpg", "Holiday 2.jpg"},
        NamingCase{"TheSourceItselfCanBeTaken", "a.png", {"a.png"}, "", "png", "a 2.png"}),
    [](const auto& info) { return info.param.label; });

TEST(OutputPathFor, ASourceWithoutAFileNameIsCalledOutput) {
  test::TempDir dir;
  // A path ending in ".." names a folder and offers no usable stem, so "output" stands in. This
  // call also creates the "out" folder that touch needs below.
  auto path = core::output_path_for(dir.path() / "..", dir.path() / "out", "", "png");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, dir.path() / "out" / "output.png");
  touch(*path);
  // The fallback name is numbered like any other once it is taken.
  EXPECT_EQ(*core::output_path_for("", dir.path() / "out", "", "png"), dir.path() / "out" / "output 2.png");
  // With neither a parent folder nor an output folder to use, the result is relative to the
  // working directory; the check expects no output.png there.
  EXPECT_EQ(*core::output_path_for("/", std::nullopt, "", "png"), fs::path("./output.png"));
}

TEST(OutputPathFor, AStemThatIsNotUtf8IsCalledOutput) {
  test::TempDir dir;
  // The byte FF cannot occur in UTF-8, so the whole stem is replaced, not just the bad byte.
  auto path = core::output_path_for(dir.path() / "bad\xff.png", std::nullopt, "", "jpg");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, dir.path() / "output.jpg");
}

// The look-up follows links: while the target exists the link's name counts as taken, and once the
// target is removed the same link counts as free.
TEST(OutputPathFor, ALinkToSomethingIsTakenADanglingOneIsFree) {
  test::TempDir dir;
  touch(dir.path() / "target");
  fs::create_symlink(dir.path() / "target", dir.path() / "a.png");
  EXPECT_EQ(*core::output_path_for(dir.path() / "a.jpg", std::nullopt, "", "png"), dir.path() / "a 2.png");
  fs::remove(dir.path() / "target");
  EXPECT_EQ(*core::output_path_for(dir.path() / "a.jpg", std::nullopt, "", "png"), dir.path() / "a.png");
}

TEST(OutputPathFor, CreatesTheOutputFolderWithItsParents) {
  test::TempDir dir;
  fs::path folder = dir.path() / "x" / "y";
  // An explicit folder wins over the source's own, and /elsewhere need not exist.
  auto path = core::output_path_for("/elsewhere/a.png", folder, "", "jpg");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, folder / "a.jpg");
  EXPECT_TRUE(fs::is_directory(folder));
  // Only the folder is created. The name is not reserved, so another writer could still take it
  // before it is used.
  EXPECT_FALSE(fs::exists(*path));
}

TEST(OutputPathFor, AFolderThatCannotBeCreatedIsAnError) {
  test::TempDir dir;
  touch(dir.path() / "file");
  // A regular file stands where a parent folder is needed, which the system reports as ENOTDIR,
  // number 20.
  fs::path folder = dir.path() / "file" / "sub";
  auto path = core::output_path_for("/elsewhere/a.png", folder, "", "jpg");
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error().message, "Could not create " + folder.string() +
                                      ". Choose another output folder in Settings. Not a directory (os error 20)");
  // Here the file stands at the folder's own path. A plain mkdir would answer EEXIST, yet the
  // expected text is the same "Not a directory" as above.
  auto in_the_way = core::output_path_for("/elsewhere/a.png", dir.path() / "file", "", "jpg");
  ASSERT_FALSE(in_the_way.has_value());
  EXPECT_EQ(in_the_way.error().message,
            "Could not create " + (dir.path() / "file").string() +
                ". Choose another output folder in Settings. Not a directory (os error 20)");
}

TEST(CreateOutputFile, ClaimsTheNameSoThatConcurrentWritersNeverShareOne) {
  test::TempDir dir;
  touch(dir.path() / "photo.png");
  constexpr int kWriters = 8;
  constexpr int kEach = 25;
  // Sized before the threads start, and each thread appends only to its own list, so no lock is
  // needed.
  std::vector<std::vector<fs::path>> claimed(kWriters);
  {
    // The closing brace of this block destroys the jthreads, which joins them; the lists must not
    // be read before that.
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w) {
      // w is captured by value because the loop goes on changing it while the threads run.
      writers.emplace_back([&, w] {
        for (int i = 0; i < kEach; ++i) {
          auto out = core::create_output_file(dir.path() / "photo.png", std::nullopt, " (flipped)", "png");
          ASSERT_TRUE(out.has_value()) << out.error().message;
          claimed[w].push_back(out->path);
        }
      });
    }
  }
  std::set<fs::path> names;
  for (const auto& list : claimed) names.insert(list.begin(), list.end());
  // 8 writers with 25 files each must hold 200 different names. The first has no number, and since
  // numbering starts at 2 the 200th ends in 200.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kWriters * kEach));
  EXPECT_TRUE(names.contains(dir.path() / "photo (flipped).png"));
  EXPECT_TRUE(names.contains(dir.path() / ("photo (flipped) " + std::to_string(kWriters * kEach) + ".png")));
}

// Unlike output_path_for, creating a file treats a dangling link as a taken name. Following it
// would have made the file "elsewhere", outside the chosen name.
TEST(CreateOutputFile, NeverWritesThroughALink) {
  test::TempDir dir;
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "a.png");
  auto out = core::create_output_file(dir.path() / "a.jpg", std::nullopt, "", "png");
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->path, dir.path() / "a 2.png");
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
  EXPECT_EQ(::write(out->file.get(), "ok", 2), 2);
}

TEST(NameOutputFile, MovesToTheStandardNameWithoutReplacing) {
  test::TempDir dir;
  touch(dir.path() / "report.docx");
  touch(dir.path() / "produced.DOCX");
  // The stem and folder come from report.md, the extension from the produced file in lower case.
  // As report.docx is taken, the result gets a 2 and the existing file stays untouched.
  auto named = core::name_output_file(dir.path() / "produced.DOCX", dir.path() / "report.md", std::nullopt);
  ASSERT_TRUE(named.has_value()) << named.error().message;
  EXPECT_EQ(*named, dir.path() / "report 2.docx");
  EXPECT_TRUE(fs::exists(dir.path() / "report.docx"));
  EXPECT_FALSE(fs::exists(dir.path() / "produced.DOCX"));
}

TEST(NameOutputFile, LeavesAFileThatAlreadyBearsItsName) {
  test::TempDir dir;
  touch(dir.path() / "report.pdf");
  // The target name is in use, but by the produced file itself. Treating it as taken would rename
  // it to "report 2.pdf" for no reason.
  auto named = core::name_output_file(dir.path() / "report.pdf", dir.path() / "report.md", std::nullopt);
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(*named, dir.path() / "report.pdf");
  EXPECT_TRUE(fs::exists(dir.path() / "report.pdf"));
}

TEST(NameOutputFile, AProducedFileWithoutExtensionBecomesPdf) {
  test::TempDir dir;
  touch(dir.path() / "kelto-out");
  auto named = core::name_output_file(dir.path() / "kelto-out", dir.path() / "doc.md", dir.path() / "out");
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(*named, dir.path() / "out" / "doc.pdf");
}

TEST(NameOutputFile, AMissingProducedFileIsAnError) {
  test::TempDir dir;
  auto named = core::name_output_file(dir.path() / "gone.pdf", dir.path() / "doc.md", std::nullopt);
  ASSERT_FALSE(named.has_value());
  EXPECT_EQ(named.error().message, "Could not name the output file: No such file or directory (os error 2)");
}

// A NUL byte in any part of a name: every candidate would name a file cut short at it, so the
// search for a free one must not even start.
struct NulCase {
  std::string name;
  std::string source;
  std::optional<std::string> folder;
  std::string suffix;
  std::string extension;
};
void PrintTo(const NulCase& row, std::ostream* out) { *out << row.name; }

class NulInAName : public testing::TestWithParam<NulCase> {};

TEST_P(NulInAName, IsRefusedByEveryNamer) {
  test::TempDir dir;
  const NulCase& row = GetParam();
  touch(dir.path() / "a.png");
  touch(dir.path() / "a (rotated).png");
  // Joined as strings so that the NUL byte stays inside the path.
  fs::path source = dir.path().string() + "/" + row.source;
  std::optional<fs::path> folder;
  if (row.folder) folder = dir.path().string() + "/" + *row.folder;
  std::string expected = "holds a NUL byte.";

  auto looked = core::output_path_for(source, folder, row.suffix, row.extension);
  ASSERT_FALSE(looked.has_value());
  EXPECT_TRUE(looked.error().message.ends_with(expected)) << looked.error().message;
  auto created = core::create_output_file(source, folder, row.suffix, row.extension);
  ASSERT_FALSE(created.has_value());
  EXPECT_TRUE(created.error().message.ends_with(expected)) << created.error().message;
  auto named = core::name_output_file(dir.path() / "a.png", source, folder);
  // name_output_file receives neither suffix nor extension, so a NUL byte in those cannot make it
  // fail. In such rows a.png already bears its name and stays where it is.
  if (row.suffix.find('\0') == std::string::npos && row.extension.find('\0') == std::string::npos) {
    ASSERT_FALSE(named.has_value());
    EXPECT_TRUE(named.error().message.ends_with(expected)) << named.error().message;
  }
  // Reading the folder back shows that no call left anything behind, such as a folder "out" cut
  // from "out\0put".
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a.png", "a (rotated).png"}));
}

// The explicit lengths keep the NUL byte, at which a plain C string would end. In the first row
// the stem is "a.png" plus NUL, so the system would read any numbered candidate as the existing
// a.png and a search would find none free.
INSTANTIATE_TEST_SUITE_P(Parts, NulInAName,
                         testing::Values(NulCase{"source", std::string("a.png\0.jpg", 10), std::nullopt, " (rotated)",
                                                 "png"},
                                         NulCase{"stem", std::string("a\0b.png", 7), std::nullopt, " (rotated)", "png"},
                                         NulCase{"folder", "a.png", std::string("out\0put", 7), "", "png"},
                                         NulCase{"suffix", "a.png", std::nullopt, std::string(" (x\0)", 5), "png"},
                                         NulCase{"extension", "a.png", std::nullopt, "", std::string("png\0", 4)}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace core
