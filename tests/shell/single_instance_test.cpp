/*
 * Checks that one running copy owns a folder and later launches hand themselves over to it. The
 * first claim yields an InstanceServer; a further claim on the same folder yields Forwarded, and
 * the server's receive() returns that launch's arguments, working directory and startup id. The
 * remaining tests cover a socket file whose owner has ended and a folder that is really a link.
 */
#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "support/temp_dir.hpp"

namespace {

TEST(SingleInstance, TheSecondLaunchReachesTheFirst) {
  test::TempDir temp;
  // The folder does not exist yet; the claim has to create it, which the check of its mode at the
  // end relies on.
  auto folder = temp.path() / "run";
  auto first = shell::claim_instance(folder, shell::Launch{{}, "/"});
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(std::holds_alternative<shell::InstanceServer>(*first));
  auto& server = std::get<shell::InstanceServer>(*first);

  // Receiving runs on its own thread, so the server can take the message while this thread makes
  // the second claim.
  auto heard = std::async(std::launch::async, [&] { return server.receive(); });
  auto second = shell::claim_instance(folder, shell::Launch{{"--x", "a file.png"}, "/home/u"});
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_TRUE(std::holds_alternative<shell::Forwarded>(*second));
  auto launch = heard.get();
  ASSERT_TRUE(launch) << launch.error().message;
  EXPECT_EQ(launch->args, (std::vector<std::string>{"--x", "a file.png"}));
  EXPECT_EQ(launch->cwd, "/home/u");

  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits. Only the owner may enter the folder, which keeps other
  // users away from the socket inside.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A launch from the application menu carries the launcher's startup id; one from a terminal none.
TEST(SingleInstance, TheLaunchersStartupIdReachesTheFirstWhenThereIsOne) {
  test::TempDir temp;
  auto folder = temp.path() / "run";
  auto first = shell::claim_instance(folder, shell::Launch{{}, "/"});
  ASSERT_TRUE(first) << first.error().message;
  auto& server = std::get<shell::InstanceServer>(*first);
  // Both rounds use the same server, so it must go on receiving after the first launch. The empty
  // id must arrive as empty and not as the id of the round before.
  for (std::string id : {"kelto-menu-42_TIME1234", ""}) {
    auto heard = std::async(std::launch::async, [&] { return server.receive(); });
    auto second = shell::claim_instance(folder, shell::Launch{{}, "/home/u", id});
    ASSERT_TRUE(second) << second.error().message;
    auto launch = heard.get();
    ASSERT_TRUE(launch) << launch.error().message;
    EXPECT_EQ(launch->startup_id, id);
  }
}

TEST(SingleInstance, ASocketLeftByACopyThatEndedIsTakenOver) {
  test::TempDir temp;
  auto folder = temp.path() / "run";
  {
    // The server lives only inside these braces; leaving them ends the first copy.
    auto ended = shell::claim_instance(folder, shell::Launch{});
    ASSERT_TRUE(ended);
  }
  // Without a leftover socket file the next claim would be an ordinary first one and prove nothing
  // about taking over.
  ASSERT_TRUE(std::filesystem::exists(folder / "instance.sock"));
  auto next = shell::claim_instance(folder, shell::Launch{});
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_TRUE(std::holds_alternative<shell::InstanceServer>(*next));
}

TEST(SingleInstance, RefusesAFolderThatIsALink) {
  test::TempDir temp;
  // The link points to a real folder, so a check that follows links would accept it. The claim
  // must look at the entry itself.
  std::filesystem::create_directory(temp.path() / "elsewhere");
  std::filesystem::create_directory_symlink(temp.path() / "elsewhere", temp.path() / "run");
  auto claimed = shell::claim_instance(temp.path() / "run", shell::Launch{});
  ASSERT_FALSE(claimed);
  EXPECT_EQ(claimed.error().message, (temp.path() / "run").string() + " is not a folder.");
}

}  // namespace
