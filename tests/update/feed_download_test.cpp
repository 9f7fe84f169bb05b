/*
 * Checks how the addresses beside the manifest are built, and how a manifest and an installer are
 * fetched from a server on loopback. The fixture points TMPDIR at an empty folder and starts a
 * server for each test. A test puts a file into the served folder, fetches it by its address, then
 * looks at the result and at what is left on disk.
 */
#include "update/feed_download.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "support/test_home.hpp"
#include "update/feed_server.hpp"

namespace update {
namespace {

using namespace std::chrono_literals;

// What follows the last slash of the feed address is replaced by the sibling's name. An address
// without a slash, such as "feed", counts as a folder and gets "/" and the name added.
TEST(FeedAddresses, AreSiblingsOfTheManifest) {
  struct Row {
    std::string feed;
    std::string signature;
    std::string artifact;
  };
  for (const Row& row : {
           Row{"https://x.example/releases/kelto-update.json", "https://x.example/releases/kelto-update.sig",
               "https://x.example/releases/K-1.run"},
           Row{"https://x.example/releases/", "https://x.example/releases/kelto-update.sig",
               "https://x.example/releases/K-1.run"},
           Row{"feed", "feed/kelto-update.sig", "feed/K-1.run"},
       }) {
    ::setenv("KELTO_UPDATE_URL", row.feed.c_str(), 1);
    EXPECT_EQ(signature_url(), row.signature);
    EXPECT_EQ(artifact_url("K-1.run"), row.artifact);
  }
  EXPECT_EQ(artifact_url("../K-1.run").error().message, "The manifest names an unsafe artifact file.");
  ::unsetenv("KELTO_UPDATE_URL");
}

class FeedDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // The members are built before SetUp runs, so their own temporary folders lie elsewhere and
    // leftovers() sees just what is made during the test. The folder has to exist before anything
    // asks for the temporary folder.
    std::filesystem::create_directories(temp());
    ::setenv("TMPDIR", temp().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }
  std::filesystem::path temp() const { return home.root() / "tmp"; }
  // What the fetches left in the temporary folder.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp())) names.push_back(entry.path().filename());
    return names;
  }

  // Built before the server, so the server process starts with the throwaway HOME, and removed
  // after the server has been stopped.
  test::TestHome home;
  test::FeedServer server;
};

TEST_F(FeedDownload, FetchesTextUpToTheCapAndLeavesNothingBehind) {
  // The cap of 262144 bytes is inclusive: exactly that many pass, one more is refused. The lone
  // byte E9 opens a longer UTF-8 sequence that never follows.
  server.put("exact.json", std::string(262144, 'a'));
  server.put("over.json", std::string(262145, 'a'));
  server.put("latin1.json", "caf\xe9");
  EXPECT_EQ(fetch_to_temp(server.url("exact.json")), std::string(262144, 'a'));
  struct Row {
    std::string url;
    std::string error;
  };
  // Plain http works for the loopback server but not for another host, and ftp is refused even on
  // loopback.
  for (const Row& row : {
           Row{server.url("over.json"), "The update manifest is too large (262145 bytes; limit 262144)."},
           Row{server.url("latin1.json"), "stream did not contain valid UTF-8"},
           Row{server.url("missing.json"), "The requested URL returned error: 404"},
           Row{server.url("endless-line/kelto-update.json"), "The update server sent an invalid response."},
           Row{server.url("endless-headers/kelto-update.json"), "The update server sent an invalid response."},
           Row{"http://192.0.2.1/kelto-update.json",
               "The update address must use https: http://192.0.2.1/kelto-update.json"},
           Row{"ftp://127.0.0.1/kelto-update.json",
               "The update address must use https: ftp://127.0.0.1/kelto-update.json"},
       }) {
    auto fetched = fetch_to_temp(row.url);
    ASSERT_FALSE(fetched) << row.url;
    EXPECT_EQ(fetched.error().message, row.error) << row.url;
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(FeedDownload, AServerThatNeverAnswersStallsAtTheDeadline) {
  // The message names the first limit, 1s, not the 500ms beside it.
  auto fetched = fetch_to_temp(server.url("stall/kelto-update.json"), DownloadLimits{1s, 500ms, 262144});
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().message, "The download stalled for 1s.");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(FeedDownload, AnInstallerArrivesWithGrowingProgressAndNeverBeyondItsSize) {
  // 3 MiB is twelve times the manifest's cap, so the limit given in the call has to be the one
  // that counts.
  const std::string content(3 << 20, 'k');
  server.put("K.run", content);
  // The "updates" folder does not exist yet; the download has to create it.
  std::filesystem::path destination = home.root() / "updates" / "K.run";
  std::vector<std::uint64_t> reports;
  auto done = download_artifact(server.url("K.run"), destination, DownloadLimits{10s, 1s, content.size()},
                                [&](std::uint64_t downloaded) { reports.push_back(downloaded); });
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(test::slurp(destination), content);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  // Sorted and without equal neighbours together mean that each report is larger than the one
  // before. No report at all is accepted too.
  EXPECT_EQ(std::adjacent_find(reports.begin(), reports.end()), reports.end());
  EXPECT_TRUE(reports.empty() || reports.back() <= content.size());
  struct stat info {};
  ASSERT_EQ(::stat(destination.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // One byte too few allowed. The finished file of the first download lies at the same destination
  // and must be gone after the refusal.
  auto larger = download_artifact(server.url("K.run"), destination, DownloadLimits{10s, 1s, content.size() - 1}, {});
  ASSERT_FALSE(larger);
  EXPECT_EQ(larger.error().message,
            "The download is larger than the " + std::to_string(content.size() - 1) + " bytes the manifest gives.");
  EXPECT_FALSE(std::filesystem::exists(destination));
}

}  // namespace
}  // namespace update
