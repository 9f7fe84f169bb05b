/*
 * Runs shell scripts through the four runner functions and compares what they share and where they
 * differ: the cap on captured output, the wording of errors, exit codes and time-outs. Output of
 * known content comes from write_both and is checked against pattern. For time-outs the scripts
 * leave their pids in files, which read_pid collects and ends follows, so a test can tell whether
 * a process really went away. Several tests depend on real time and take a second or more.
 */
#include "process/runner.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <thread>

#include "support/temp_dir.hpp"

namespace process {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The first `size` bytes of what `yes 0123456789abcde` prints: 16-byte lines.
std::string pattern(std::size_t size) {
  std::string line = "0123456789abcde\n";
  std::string out;
  // The loop overshoots by less than one line before resize cuts it back, so this room is enough
  // for it.
  out.reserve(size + line.size());
  while (out.size() < size) out += line;
  out.resize(size);
  return out;
}

// The streams are filled one after the other while the shell holds both open. A runner that read
// stdout to its end before touching stderr would deadlock once the stderr pipe was full.
std::string write_both(std::size_t out, std::size_t err) {
  return "yes 0123456789abcde | head -c " + std::to_string(out) + "; yes 0123456789abcde | head -c " +
         std::to_string(err) + " >&2";
}

// Reads a number a child left in a file, waiting for the file to be written.
pid_t read_pid(const fs::path& file) {
  // Up to 1000 tries of 10 ms make about ten seconds; 0 then tells the caller that no pid arrived.
  for (int tries = 0; tries < 1000; ++tries) {
    std::ifstream in(file);
    pid_t pid = 0;
    // The shell creates the file before echo fills it, so an empty file counts as not yet written.
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

// True once the process is gone or a zombie, waiting up to 10 s for SIGKILL to take effect.
bool ends(pid_t pid) {
  for (int tries = 0; tries < 1000; ++tries) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // No stat file means that the process has been reaped.
    if (!std::getline(stat, line)) return true;
    // The state is the first field after the command name. A zombie has already ended and merely
    // awaits its parent, which for an orphan is not this test.
    if (line.substr(line.rfind(')') + 2, 1) == "Z") return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

struct CapCase {
  std::size_t out;
  std::size_t err;
};

class CaptureCap : public testing::TestWithParam<CapCase> {};

TEST_P(CaptureCap, KeepsTheFirstFourMebibytesOfEachStream) {
  auto [out, err] = GetParam();
  auto run = run_command("/bin/sh", {"-c", write_both(out, err)}, 120s);
  ASSERT_TRUE(run) << run.error().message;
  // The status is that of the last head, the one writing to stderr. Had its pipe been closed at
  // the cap, the signal would show here; had it been left unread, the run would time out.
  EXPECT_EQ(run->status, 0);
  EXPECT_EQ(run->stdout.size(), std::min(out, kCaptureLimit));
  EXPECT_EQ(run->stderr.size(), std::min(err, kCaptureLimit));
  // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text.
  EXPECT_TRUE(run->stdout == pattern(std::min(out, kCaptureLimit)));
  EXPECT_TRUE(run->stderr == pattern(std::min(err, kCaptureLimit)));
}

// The sizes sit just below, at and just above 4 MiB, which is 4,194,304 bytes, with empty and far
// larger streams beside them.
INSTANTIATE_TEST_SUITE_P(Sizes, CaptureCap,
                         testing::Values(CapCase{0, 5}, CapCase{4'194'303, 4'194'304}, CapCase{4'194'305, 10'000'000},
                                         CapCase{10'000'000, 0}),
                         [](const auto& info) {
                           return "Out" + std::to_string(info.param.out) + "Err" + std::to_string(info.param.err);
                         });

TEST(Runner, BelowNormalCapsToo) {
  auto run = run_command_below_normal("/bin/sh", {"-c", write_both(4'194'305, 7)}, 120s);
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->stdout.size(), kCaptureLimit);
  EXPECT_EQ(run->stderr, pattern(7));
}

TEST(Runner, HiddenOutputHasNoCap) {
  // Both sizes lie above the cap of the other runners, and differ so that swapped streams would be
  // noticed.
  auto run = run_hidden_output("/bin/sh", {"-c", write_both(5'000'000, 5'000'001)});
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->stdout.size(), 5'000'000u);
  EXPECT_EQ(run->stderr.size(), 5'000'001u);
}

TEST(Runner, StartFailuresNameTheOperation) {
  const fs::path missing = "/nonexistent/kelto-tool";
  const std::string reason = "No such file or directory (os error 2)";
  EXPECT_EQ(run_command(missing, {}, 4s).error().message, "Could not start the command: " + reason);
  EXPECT_EQ(run_command_below_normal(missing, {}, 4s).error().message, "Could not start the command: " + reason);
  EXPECT_EQ(run_converter(missing, {}, 4s).error().message, "Could not start the converter: " + reason);
  // This runner passes the system's reason on without naming an operation.
  EXPECT_EQ(run_hidden_output(missing, {}).error().message, reason);
}

TEST(Runner, NonZeroExitIsAResult) {
  const std::vector<std::string> fail = {"-c", "echo out; echo err >&2; exit 3"};
  auto command = run_command("/bin/sh", fail, 30s);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->status, 3);
  EXPECT_EQ(command->stdout, "out\n");
  EXPECT_EQ(command->stderr, "err\n");
  EXPECT_EQ(run_command_below_normal("/bin/sh", fail, 30s).value().status, 3);
  // The converter's result is the exit code alone; it carries no output.
  EXPECT_EQ(run_converter("/bin/sh", fail, 30s).value(), 3);
  EXPECT_EQ(run_hidden_output("/bin/sh", fail).value().status, 3);
}

TEST(Runner, TimeOutKillsTheChildAndWhatItStarted) {
  test::TempDir temp;
  const fs::path shell_pid = temp.path() / "shell", sleeper_pid = temp.path() / "sleeper";
  // $$ is the shell and $! the background sleep. A non-interactive shell keeps such a job in its
  // own process group, and the final wait keeps the shell alive until the time-out.
  std::string script =
      "echo $$ > '" + shell_pid.string() + "'; sleep 1000 & echo $! > '" + sleeper_pid.string() + "'; echo never; wait";
  auto run = run_command("/bin/sh", {"-c", script}, 2s);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().message, "The command did not finish within 2 seconds.");
  // Both files are written within moments of the start, so they are there once the two seconds are
  // over.
  pid_t shell = read_pid(shell_pid), sleeper = read_pid(sleeper_pid);
  ASSERT_GT(shell, 0);
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(ends(shell));
  // Killing the shell alone would leave this sleep running for its 1000 seconds.
  EXPECT_TRUE(ends(sleeper));
}

TEST(Runner, TimeOutOfZeroEndsAtTheFirstPoll) {
  EXPECT_EQ(run_command("sleep", {"1000"}, 0s).error().message, "The command did not finish within 0 seconds.");
  EXPECT_EQ(run_command_below_normal("sleep", {"1000"}, 0s).error().message,
            "The command did not finish within 0 seconds.");
  // The converter names the seconds that passed, which can only be at least the time-out.
  std::string converter = run_converter("sleep", {"1000"}, 0s).error().message;
  EXPECT_TRUE(std::regex_match(converter, std::regex(R"(The conversion did not finish within \d+ seconds\.)")))
      << converter;
  // With one second allowed, the number in the message can be checked against a lower bound; an
  // exact match would fail on a slow machine.
  converter = run_converter("sleep", {"1000"}, 1s).error().message;
  std::smatch seconds;
  ASSERT_TRUE(
      std::regex_match(converter, seconds, std::regex(R"(The conversion did not finish within (\d+) seconds\.)")))
      << converter;
  EXPECT_GE(std::stoi(seconds[1]), 1);
}

TEST(Runner, WaitsForAnyProcessThatHoldsTheOutput) {
  // The shell exits at once; its background child still writes into the same pipe.
  auto run = run_command("/bin/sh", {"-c", "(sleep 1; echo late) & echo early"}, 30s);
  ASSERT_TRUE(run) << run.error().message;
  // The pipe reaches its end when the last writer closes it, about a second after the shell has
  // gone. Stopping at the shell's exit would lose "late".
  EXPECT_EQ(run->stdout, "early\nlate\n");
}

TEST(Runner, BelowNormalDoesNotWaitForOutputAfterATimeOut) {
  test::TempDir temp;
  const fs::path holder_pid = temp.path() / "holder";
  // The holder leaves the child's process group, so the time-out does not end it, and keeps the
  // output pipes open.
  std::string script = "setsid sh -c 'echo $$ > \"" + holder_pid.string() + "\"; exec sleep 1000' & wait";
  // If the runner waited for the end of the output after killing the shell, it would hang here
  // until the holder's sleep ran out.
  auto run = run_command_below_normal("/bin/sh", {"-c", script}, 1s);
  pid_t holder = read_pid(holder_pid);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().message, "The command did not finish within 1 seconds.");
  ASSERT_GT(holder, 0);
  // The holder is beyond the reach of the runner's group kill, so the test has to end it.
  kill(holder, SIGKILL);
}

}  // namespace
}  // namespace process
