/*
 * Starts real programs and checks the environment each child gets: process group, priority,
 * standard input, open descriptors, signals and arguments. Most tests let the child report on
 * itself, through /proc or by echoing, and then compare its output with the state of the test
 * process. The rest cover the life of a child handle: feeding its input, failing to start, death
 * by signal, and being dropped while the program still runs. Since the tests use the actual /proc,
 * they need a Linux system with the usual shell tools.
 */
#include "process/command.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "process/runner.hpp"
#include "support/temp_dir.hpp"

namespace process {
namespace {

using namespace std::chrono_literals;

// What the kernel says about a process: its own /proc/PID/stat line, split after the command name.
struct ProcStat {
  long pid = 0;
  long group = 0;
  long nice = 0;
};

// For "42 (sh) S 1 42 ..." the head gives pid 42 and the rest begins at "S", which is field 3, so
// field 5 is the group 42.
ProcStat parse_stat(const std::string& line) {
  ProcStat stat;
  std::istringstream head(line);
  head >> stat.pid;
  // The command name may itself hold spaces and parentheses, so the search is for the last ')'.
  // Adding 2 skips it and the space behind it.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  // Fields from the state (3rd) on; the group is the 5th, the nice value the 19th.
  for (int number = 3; number <= 19 && rest >> field; ++number) {
    if (number == 5) stat.group = std::stol(field);
    if (number == 19) stat.nice = std::stol(field);
  }
  return stat;
}

std::string read_all(UniqueFd fd) { return read_pipe_capped(std::move(fd)); }

int own_nice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, 0);
}

TEST(Command, ChildHasItsOwnGroupNullStdinAndKeltosPriority) {
  // $$ stays the pid of the shell even though cat and readlink may run as its children, so both
  // lines describe the process that run_command started.
  auto run = run_command("/bin/sh", {"-c", "cat /proc/$$/stat; readlink /proc/$$/fd/0"}, 30s);
  ASSERT_TRUE(run) << run.error().message;
  std::istringstream lines(run->stdout);
  std::string stat_line, stdin_target;
  std::getline(lines, stat_line);
  std::getline(lines, stdin_target);
  ProcStat stat = parse_stat(stat_line);
  // A group whose number equals the pid is one the child leads, which is what lets a time-out
  // signal the child and its descendants together.
  EXPECT_EQ(stat.group, stat.pid);
  EXPECT_NE(stat.group, getpgrp());
  EXPECT_EQ(stat.nice, own_nice());
  EXPECT_EQ(stdin_target, "/dev/null");
}

TEST(Command, ConverterRunsAtNiceTen) {
  auto run = run_command_below_normal("/bin/sh", {"-c", "cat /proc/$$/stat"}, 30s);
  ASSERT_TRUE(run) << run.error().message;
  ProcStat below = parse_stat(run->stdout);
  // From nice 0 the child lands on 10; if the tests already run at 15, it stays at 15, because the
  // priority must not be raised again.
  EXPECT_EQ(below.nice, std::max(own_nice(), 10));
  EXPECT_EQ(below.group, below.pid);

  auto child = converter_command("/bin/sh").args({"-c", "cat /proc/$$/stat"}).set_stdout(Stdio::pipe).spawn();
  ASSERT_TRUE(child) << child.error().message;
  // The output is read to its end before wait, so the child cannot hang on a full pipe while the
  // parent waits for its exit.
  ProcStat stat = parse_stat(read_all(child->take_stdout()));
  EXPECT_EQ(child->wait().value(), 0);
  EXPECT_EQ(stat.nice, std::max(own_nice(), 10));
}

TEST(Command, ChildGetsNoOtherDescriptorAndDefaultSignals) {
  // A descriptor some library opened without O_CLOEXEC.
  int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  // A blocked signal stays blocked across fork and exec. Without a reset in the child, SIGTERM
  // would show up in its SigBlk line.
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  std::string script = "test -e /proc/$$/fd/" + std::to_string(stray) + " && echo leaked || echo clean";
  auto leak = run_command("/bin/sh", {"-c", script}, 30s);
  // Read by the child itself: a shell blocks every signal for a moment whenever it forks.
  auto signals = run_command("grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}, 30s);
  // Mask and descriptor are put back before the first ASSERT, which would leave the function at
  // once and pass the blocked SIGTERM on to later tests.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(stray);
  ASSERT_TRUE(leak) << leak.error().message;
  ASSERT_TRUE(signals) << signals.error().message;
  EXPECT_EQ(leak->stdout, "clean\n");
  std::istringstream lines(signals->stdout);
  std::string blk, ign;
  std::getline(lines, blk);
  std::getline(lines, ign);
  EXPECT_EQ(blk, "SigBlk:\t0000000000000000");
  // The mask is hexadecimal with signal n at bit n - 1: SIGPIPE is 13 on Linux, so an ignored one
  // would show as 0x1000.
  unsigned long long ignored = std::stoull(ign.substr(ign.find('\t') + 1), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u);

  // Kelto itself ignores SIGPIPE once it has started a child.
  struct sigaction current {};
  sigaction(SIGPIPE, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
}

TEST(Command, ArgumentsArriveUnchanged) {
  // Each item would change if a shell or a second round of splitting came between: spaces, an
  // empty argument, quotes, a variable, a command separator, an option and a multi-byte character.
  std::vector<std::string> items = {"two words", "", "'quoted' \"too\"", "$HOME", "; rm -rf x", "-n", "\xe4\xb8\xad"};
  // printf repeats its format until the arguments run out, so each one ends in "|" and a newline.
  // The empty argument still yields a line of its own, "|".
  std::vector<std::string> arguments = {"%s|\\n"};
  arguments.insert(arguments.end(), items.begin(), items.end());
  auto run = run_command("/usr/bin/printf", arguments, 30s);
  ASSERT_TRUE(run) << run.error().message;
  std::string expected;
  for (const auto& item : items) expected += item + "|\n";
  EXPECT_EQ(run->stdout, expected);
}

TEST(Command, StdinPipeReachesTheChild) {
  auto child = hidden_command("cat").set_stdin(Stdio::pipe).set_stdout(Stdio::pipe).spawn();
  ASSERT_TRUE(child) << child.error().message;
  UniqueFd input = child->take_stdin();
  ASSERT_EQ(write(input.get(), "q\n", 2), 2);
  // cat ends only when the last write end of its input closes. With input still open, read_all
  // below would wait forever.
  input.reset();
  EXPECT_EQ(read_all(child->take_stdout()), "q\n");
  EXPECT_EQ(child->wait().value(), 0);
}

TEST(Command, StartFailuresAreTheSystemsText) {
  EXPECT_EQ(hidden_command("/nonexistent/kelto-tool").spawn().error().message,
            "No such file or directory (os error 2)");
  EXPECT_EQ(hidden_command("kelto-no-such-tool").spawn().error().message, "No such file or directory (os error 2)");
  test::TempDir temp;
  // The temporary stream is closed at the end of the statement. A file created this way has no
  // execute bit, so it is found but may not be run.
  std::ofstream(temp.path() / "plain") << "#!/bin/sh\n";
  EXPECT_EQ(hidden_command(temp.path() / "plain").spawn().error().message, "Permission denied (os error 13)");
}

TEST(Command, SignalDeathIsReportedAsShellsDo) {
  auto child = hidden_command("/bin/sh").args({"-c", "kill -9 $$"}).spawn();
  ASSERT_TRUE(child);
  // SIGKILL is 9, so the reported status is 137.
  EXPECT_EQ(child->wait().value(), 128 + SIGKILL);
}

TEST(Command, DroppedChildIsKilledAndReaped) {
  pid_t pid;
  {
    auto child = hidden_command("sleep").arg("1000").spawn();
    ASSERT_TRUE(child);
    pid = child->pid();
    // An empty result means still running, so it must be the end of this block that stops the
    // child.
    EXPECT_EQ(child->try_wait().value(), std::nullopt);
  }
  // Signal 0 only asks whether the pid exists. A zombie would still be found, so ESRCH shows that
  // the child was reaped as well as killed.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace process
