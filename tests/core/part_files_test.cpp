/*
 * Checks files that are written under a temporary name, or none at all, until they are complete. A
 * writer marks its part file as in use; a sweep of the folder removes matching files whose mark
 * has gone with its writer and leaves the rest. To get a writer that really dies, the tests fork a
 * process and kill it. AsideOutput runs that sweep when it is created and moves its file to the
 * final name on publish, while UnnamedFile has no name in the folder until it is given one.
 */
#include "core/part_files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/output_naming.hpp"
#include "support/temp_dir.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A writer in a process of its own: it creates and marks `path`, writes a little, says so through
// a pipe and then waits to be killed. Its file is a live writer's until kill_hard.
class WriterProcess {
 public:
  explicit WriterProcess(const fs::path& path) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      // From here on the child must not return into the test code. It leaves through _exit, which
      // skips the exit handlers and buffered output copied from the parent, or it stays in pause.
      auto part = PartFile::create(path, 0644);
      if (!part || !write_all(part->file().get(), "half of it")) ::_exit(1);
      char byte = 'k';
      (void)!::write(ready[1], &byte, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // The read gives 1 once the file is created and written. If the child exits early it gives 0,
    // but only because the parent has closed its own write end; otherwise it would wait forever.
    m_ready = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~WriterProcess() { kill_hard(); }
  bool ready() const { return m_ready; }
  void kill_hard() {
    // Covers a failed fork and a second call, the destructor's included. It matters because kill
    // with -1 would signal every process the user may signal, and with 0 the whole process group.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    // Set only after waitpid has returned, when the process and its open descriptors are gone, so
    // a sweep that follows sees a dead writer.
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  bool m_ready = false;
};

bool is_dot_name(std::string_view name) { return is_aside_output_name(name); }

// A file that matches may be deleted by a sweep, so near misses count as much as hits: an empty
// extension, a missing dot, upper-case digits, a UUID one character short, or extra text before or
// after the pattern.
TEST(PartFileNames, KnowTheirOwnPatternsOnly) {
  std::string uuid(kUuid);
  struct Row {
    std::string name;
    bool aside;
    bool received;
  } rows[] = {
      {".kelto-" + uuid + ".part.png", true, false},
      {".kelto-" + uuid + ".part.tar.gz", true, false},
      {uuid + ".kelto-part", false, true},
      {".kelto-" + uuid + ".part.", false, false},
      {".kelto-" + uuid + ".partpng", false, false},
      {".kelto-0F8FAD5B-D9CB-469F-A165-70867728950E.part.png", false, false},
      {".kelto-" + uuid.substr(1) + ".part.png", false, false},
      {"x" + uuid + ".kelto-part", false, false},
      {uuid + ".kelto-part.png", false, false},
      {"photo.png", false, false},
      {".settings.json.kelto-0f8fad5bd9cb469fa16570867728950e.tmp", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(is_aside_output_name(row.name), row.aside) << row.name;
    EXPECT_EQ(is_received_part_name(row.name), row.received) << row.name;
  }
}

TEST(SweepDeadPartFiles, RemovesOnlyFilesWhoseWriterIsGone) {
  test::TempDir dir;
  std::string uuid(kUuid);
  fs::path dead = dir.path() / (".kelto-" + uuid + ".part.png");
  fs::path alive_elsewhere = dir.path() / ".kelto-1b4e28ba-2fa1-41d2-883f-0016d3cca427.part.mp4";
  fs::path alive_here = dir.path() / ".kelto-6fa459ea-ee8a-4ca4-894e-db77e160355e.part.pdf";
  fs::path unmarked_result = dir.path() / "photo (annotated).png";
  fs::path other_pattern = dir.path() / (uuid + ".kelto-part");
  fs::path folder_named_alike = dir.path() / ".kelto-9b2e5c1d-7a3f-4e1b-8c6d-2f0a1b3c4d5e.part.jpg";
  fs::path link_named_alike = dir.path() / ".kelto-3c9d2e1f-0a4b-4c5d-9e6f-7a8b9c0d1e2f.part.txt";
  fs::path link_target = dir.path() / "kept.txt";

  WriterProcess killed(dead);
  ASSERT_TRUE(killed.ready());
  // SIGKILL leaves the child no chance to clean up, so its half-written file remains.
  killed.kill_hard();
  WriterProcess living(alive_elsewhere);
  ASSERT_TRUE(living.ready());
  auto own = PartFile::create(alive_here, 0644);
  ASSERT_TRUE(own);
  // Dropping the descriptor must not end the claim on the file: the sweep below still has to spare
  // it.
  own->file() = UniqueFd();  // a program writing it by name: the mark stays
  std::ofstream(unmarked_result) << "whole";
  std::ofstream(other_pattern) << "a received part, not ours to judge here";
  // The folder and the link carry names that match the pattern, so they are spared for what they
  // are, not for how they are called.
  fs::create_directory(folder_named_alike);
  std::ofstream(link_target) << "kept";
  fs::create_symlink(link_target, link_named_alike);

  // Only the killed writer's file counts. The filter passes over the received part and the
  // finished photo by name, and the two live files are kept by their marks.
  EXPECT_EQ(sweep_dead_part_files(dir.path(), is_dot_name), 1u);

  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive_elsewhere));
  EXPECT_TRUE(fs::exists(alive_here));
  EXPECT_TRUE(fs::exists(unmarked_result));
  EXPECT_TRUE(fs::exists(other_pattern));
  EXPECT_TRUE(fs::is_directory(folder_named_alike));
  EXPECT_TRUE(fs::is_symlink(link_named_alike));
  EXPECT_TRUE(fs::exists(link_target));

  // Once its writer dies too, the next sweep takes it; our own goes when we release it.
  living.kill_hard();
  own->release();
  // The two are the file of the writer just killed and our own; release gave up the mark but left
  // the file in place.
  EXPECT_EQ(sweep_dead_part_files(dir.path(), is_dot_name), 2u);
  EXPECT_FALSE(fs::exists(alive_elsewhere));
  EXPECT_FALSE(fs::exists(alive_here));
}

TEST(SweepDeadPartFiles, AMissingFolderIsNothingToSweep) {
  test::TempDir dir;
  EXPECT_EQ(sweep_dead_part_files(dir.path() / "absent", is_dot_name), 0u);
}

TEST(AsideOutput, SweepsADeadWritersAsideFileFromItsFolderButKeepsItsOwn) {
  test::TempDir dir;
  fs::path source = dir.path() / "clip.mp4";
  std::ofstream(source) << "source";
  fs::path dead = dir.path() / (".kelto-" + std::string(kUuid) + ".part.mp4");
  {
    // The destructor kills the writer at the end of this block, so the file is an orphan before
    // create runs.
    WriterProcess killed(dead);
    ASSERT_TRUE(killed.ready());
  }
  ASSERT_TRUE(fs::exists(dead));

  auto first = AsideOutput::create(source, std::nullopt, " (muted)", "mp4");
  ASSERT_TRUE(first);
  EXPECT_FALSE(fs::exists(dead));
  // This second create sweeps the same folder while first is unfinished, and must recognise a live
  // file of its own process.
  auto second = AsideOutput::create(source, std::nullopt, " (muted)", "mp4");
  ASSERT_TRUE(second);
  EXPECT_TRUE(fs::exists(first->path()));

  ASSERT_TRUE(write_all(first->file().get(), "whole"));
  auto published = first->publish();
  ASSERT_TRUE(published);
  // The unfinished second output does not reserve the final name, so the first to publish gets it
  // without a number.
  EXPECT_EQ(published->filename(), "clip (muted).mp4");
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UnnamedFile, LeavesNothingBehindUntilItIsNamedAndNeverTakesANameInUse) {
  test::TempDir dir;
  std::ofstream(dir.path() / "taken.txt") << "old";
  {
    // Goes out of scope without a name, and the listing after the block shows that its content
    // went with it.
    auto left = UnnamedFile::create(dir.path(), 0644);
    ASSERT_TRUE(left.has_value()) << left.error();
    ASSERT_TRUE(write_all(left->fd(), "never named"));
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken.txt"});

  auto file = UnnamedFile::create(dir.path(), 0644);
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(write_all(file->fd(), "new"));
  // name returns 0 or an errno value. A refusal leaves the file usable, so the next line can try
  // another name with the same content.
  EXPECT_EQ(file->name(dir.path() / "taken.txt"), EEXIST);
  EXPECT_EQ(file->name(dir.path() / "free.txt"), 0);
  EXPECT_EQ(content_of(dir.path() / "taken.txt"), "old");
  EXPECT_EQ(content_of(dir.path() / "free.txt"), "new");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"free.txt", "taken.txt"}));
}

TEST(UnnamedFile, FailsWithTheErrnoWhereNoFolderIs) {
  test::TempDir dir;
  auto missing = UnnamedFile::create(dir.path() / "missing", 0644);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace core
