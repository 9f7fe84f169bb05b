/*
 * Checks the stored history at two levels: the plain functions that sort, trim and merge lists,
 * and HistoryState, which holds the list, saves it as history.json and announces it through the
 * shell. The fixture's tests compare these three views, namely the list in memory, the file and
 * the events. The state reads the file when it has no entries, so a test that prepares the file
 * does so before its first call. The last test adds the file-result event that follows a
 * recording.
 */
#include "history/history_store.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/fake_shell.hpp"
#include "support/test_home.hpp"

namespace history {
namespace {

namespace fs = std::filesystem;

// The state starts without entries and the fake shell without events, so a test can count from
// zero. Files belong under "files"; the "gone" folder is not created, which makes paths in it
// missing.
class HistoryStore : public testing::Test {
 protected:
  // A file that exists, named `name` in the test's folder.
  std::string existing(const std::string& name) {
    fs::path path = home.root() / "files" / name;
    test::write_text(path, "x");
    return path.string();
  }
  std::string missing(const std::string& name) { return (home.root() / "gone" / name).string(); }

  fs::path file() const { return home.app_config() / "history.json"; }
  std::size_t changes() const {
    std::size_t n = 0;
    // Adds one for each event with this name and passes over others, so the result is the number
    // of times the list was announced.
    for (const auto& event : shell.events()) n += event.name == "history://changed";
    return n;
  }

  test::TestHome home;
  core::FakeShell shell;
  HistoryState state;
};

TEST_F(HistoryStore, RecordsExistingPathsAndPublishesTheList) {
  std::string image = existing("shot.png");
  // The blank and the missing path are left out without an error. The call makes one announcement
  // for the whole list, not one per path.
  state.record(shell, {image, "  ", missing("x.png")});
  ASSERT_EQ(state.entries().size(), 1u);
  EXPECT_EQ(state.entries()[0].path, image);
  EXPECT_EQ(state.entries()[0].kind, "image");
  EXPECT_FALSE(state.entries()[0].pinned);
  ASSERT_EQ(changes(), 1u);
  EXPECT_EQ(shell.events()[0].payload, core::to_compact(core::to_json(state.entries())));
  EXPECT_EQ(parse_history(test::slurp(file())).value(), state.entries());
}

TEST_F(HistoryStore, AnEmptyListOfPathsDoesNothingAtAll) {
  state.record(shell, {});
  EXPECT_EQ(changes(), 0u);
  EXPECT_FALSE(fs::exists(file()));
  // Paths that add nothing still rewrite and announce the list.
  state.record(shell, {" ", missing("a.txt")});
  EXPECT_EQ(changes(), 1u);
  EXPECT_EQ(test::slurp(file()), "[]");
}

TEST_F(HistoryStore, RecordingAgainMovesThePathUpAndDropsItsPin) {
  std::string a = existing("a.mp4");
  std::string b = existing("b.txt");
  // Prepared before the state is first used, so that record finds these two entries in the file
  // and builds on them.
  test::write_text(file(), history_text({{a, "video", 5, true}, {b, "text", 4, false}}));
  state.record(shell, {a});
  auto entries = state.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, a);
  // The path's old entry is replaced by a fresh one, which is unpinned and carries the current
  // time. It comes first because 5 and 4 are both far older.
  EXPECT_FALSE(entries[0].pinned);
  EXPECT_GT(entries[0].at, 5);
  EXPECT_EQ(entries[1].path, b);
}

TEST_F(HistoryStore, RecordsAnExistingFolderByItsName) {
  fs::create_directories(home.root() / "pages.png");
  fs::create_directories(home.root() / "plain");
  state.record(shell, {(home.root() / "pages.png").string(), (home.root() / "plain").string()});
  auto entries = state.entries();
  ASSERT_EQ(entries.size(), 2u);
  // The kind comes from the name alone: the folder pages.png is an image and "plain" a file. Which
  // of the two comes first is left open, so the checks accept either order.
  EXPECT_EQ(entries[0].kind == "image" ? entries[1].kind : entries[0].kind, "file");
  EXPECT_TRUE(entries[0].kind == "image" || entries[1].kind == "image");
}

TEST(NormalizeHistory, PinnedFirstNewerFirstStableAndMissingUnpinnedDropped) {
  test::TestHome home;
  test::write_text(home.root() / "a", "");
  std::string a = (home.root() / "a").string();
  std::string gone = (home.root() / "gone").string();
  // Pinned entries stay even when their file is missing, so `gone` at 2 is kept while the unpinned
  // one at 9 is dropped. As `a` is a file, "a/../a" cannot be resolved and counts as missing. The
  // two entries for `a` with time 1 keep their given order, and repeats of a path are not merged
  // here.
  auto entries = normalize_history({{a, "file", 1, false},
                                    {gone, "file", 9, false},
                                    {gone, "file", 2, true},
                                    {a + "/../a", "file", 3, false},
                                    {a, "x", 1, false},
                                    {a, "", 0, true}});
  EXPECT_EQ(entries, (std::vector<HistoryEntry>{
                         {gone, "file", 2, true}, {a, "", 0, true}, {a, "file", 1, false}, {a, "x", 1, false}}));
}

TEST(NormalizeHistory, CapsAtThreeHundredUnlessMoreArePinned) {
  test::TestHome home;
  test::write_text(home.root() / "a", "");
  std::string a = (home.root() / "a").string();
  std::vector<HistoryEntry> many;
  // Times run from 0 to 300, one entry over the limit. Newest first, the cut falls on time 0 and
  // leaves 1 at the end.
  for (int i = 0; i < 301; ++i) many.push_back({a, "file", i, false});
  auto capped = normalize_history(many);
  ASSERT_EQ(capped.size(), 300u);
  EXPECT_EQ(capped.back().at, 1);  // the oldest one went

  std::vector<HistoryEntry> pinned;
  // Entries 0 to 319 are pinned and 320 to 349 are not. The limit does not cut pinned entries but
  // they use it up, so the 30 unpinned ones go although they are newer.
  for (int i = 0; i < 350; ++i) pinned.push_back({a, "file", i, i < 320});
  auto kept = normalize_history(pinned);
  ASSERT_EQ(kept.size(), 320u);
  EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](const HistoryEntry& e) { return e.pinned; }));
}

TEST(MergeImportedHistory, ListedAndEarlierEntriesWinAndKindsAreRecomputed) {
  test::TestHome home;
  test::write_text(home.root() / "a.png", "");
  test::write_text(home.root() / "b.png", "");
  std::string a = (home.root() / "a.png").string();
  std::string b = (home.root() / "b.png").string();
  std::string gone = (home.root() / "gone.png").string();
  // `a` is listed already, so its import is ignored. Of the two imports of `b` the first wins,
  // with time 5 and no pin, and its kind is worked out anew as image. The blank path and the
  // missing unpinned one are dropped, while the pinned "gone.pngx" stays as a plain file. Pinned
  // entries come first, at 10 and 7, then `b`.
  auto merged = merge_imported_history({{a, "image", 10, true}}, {{a, "pdf", 99, false},
                                                                  {b, "pdf", 5, false},
                                                                  {b, "text", 6, true},
                                                                  {" \t", "", 1, true},
                                                                  {gone, "", 7, false},
                                                                  {gone + "x", "", 7, true}});
  EXPECT_EQ(merged,
            (std::vector<HistoryEntry>{{a, "image", 10, true}, {gone + "x", "file", 7, true}, {b, "image", 5, false}}));
}

TEST_F(HistoryStore, AnUnreadableFileReadsEmptyAndIsKeptAsBadBeforeTheFirstSave) {
  const std::string broken = R"([{"path": "/a", "at": 1.5}])";
  test::write_text(file(), broken);
  // The bad text does not surface as an error; the list simply reads empty. The save that follows
  // would wipe out the old content, hence the copy under .bad that is checked below.
  EXPECT_TRUE(state.entries().empty());
  std::string image = existing("new.png");
  state.record(shell, {image});
  EXPECT_EQ(test::slurp(home.app_config() / "history.json.bad"), broken);
  EXPECT_EQ(parse_history(test::slurp(file())).value().size(), 1u);
}

TEST_F(HistoryStore, AFailedSaveOfAChangePublishesNothing) {
  std::string a = existing("a.png");
  state.record(shell, {a});
  // A folder in the file's place: the save cannot replace it.
  fs::remove(file());
  fs::create_directories(file() / "inside");
  // The change would empty the list, but the new list is taken over only once it is saved. The
  // failed save therefore leaves the one entry in memory and adds no event.
  auto removed = state.change(shell, [](std::vector<HistoryEntry>) { return std::vector<HistoryEntry>{}; });
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().message, "Is a directory (os error 21)");
  EXPECT_EQ(changes(), 1u);
  EXPECT_EQ(state.entries().size(), 1u);

  // A producer's record is published all the same.
  state.record(shell, {existing("b.png")});
  EXPECT_EQ(changes(), 2u);
  EXPECT_EQ(state.entries().size(), 2u);
}

TEST_F(HistoryStore, ChangesMadeAtOnceKeepEachOthersEntries) {
  std::vector<std::string> paths;
  for (int i = 0; i < 16; ++i) paths.push_back(existing("f" + std::to_string(i) + ".png"));
  std::vector<std::thread> threads;
  // The threads share one state and one file. If reading, changing and saving the list were not a
  // single step, two threads could start from the same list and one entry would be lost, giving
  // fewer than 16 below.
  for (const std::string& path : paths) threads.emplace_back([&, path] { state.record(shell, {path}); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(state.entries().size(), paths.size());
  EXPECT_EQ(parse_history(test::slurp(file())).value().size(), paths.size());
  // The last event carries the final list.
  EXPECT_EQ(shell.events().back().payload, core::to_compact(core::to_json(state.entries())));
}

TEST_F(HistoryStore, AnEmptyListIsReadAgainFromTheFile) {
  EXPECT_TRUE(state.entries().empty());
  std::string a = existing("a.txt");
  test::write_text(file(), history_text({{a, "text", 3, false}}));
  // The first call found no file, yet that empty result is not kept as final: as long as the list
  // is empty, the next call looks at the file again and sees what another writer put there.
  EXPECT_EQ(state.entries().size(), 1u);
}

}  // namespace
}  // namespace history

namespace history {
namespace {

TEST(RecordFileResult, RecordsTheOutputsThenAnnouncesTheWholeOutcome) {
  test::TestHome home;
  core::FakeShell shell;
  HistoryState history;
  std::string shot = (home.root() / "Kelto-1.png").string();
  test::write_text(shot, "png");

  // The list is announced before the file result, so whoever reacts to the result finds the output
  // in the history already.
  record_file_result(history, shell, core::FileActionOutcome{{shot}, "outcomeSaved"});
  // Without outputs nothing is recorded and the history stays silent, but the outcome itself is
  // still announced. That makes 2 + 1 = 3 events.
  record_file_result(history, shell, core::FileActionOutcome{{}, "nothing"});
  auto events = shell.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "history://changed");
  EXPECT_EQ(events[1].name, "app://file-result");
  EXPECT_EQ(events[1].payload, core::to_compact(core::to_json(core::FileActionOutcome{{shot}, "outcomeSaved"})));
  EXPECT_EQ(events[2].name, "app://file-result");
  EXPECT_EQ(history.entries().size(), 1u);
}

}  // namespace
}  // namespace history
