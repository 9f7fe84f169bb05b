#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "process/unique_fd.hpp"

namespace process {

// Where one standard stream of a child goes: the null device, or a pipe the caller takes.
enum class Stdio { null, pipe };

// Below normal is nice 10 (a child never runs at a higher priority than Kelto itself).
enum class Priority { normal, below_normal };

class Child;

// A program to start, with its arguments, its standard streams and its priority. The program is
// started directly from the argument array, never through a shell, so each argument reaches it as
// exactly one argument. Every child:
// - runs in a process group of its own (ending it with `Child::kill` ends what it started too);
// - has each stream that is not piped on /dev/null, and no other descriptor of Kelto's;
// - inherits Kelto's current folder and environment, with the variables given to `set_env`
//   added or replaced.
class Command {
 public:
  // `program` is a path (anything with a "/") or a bare name looked up on PATH when started.
  explicit Command(std::filesystem::path program) : m_program(std::move(program)) {}

  Command& arg(std::string value);
  Command& args(const std::vector<std::string>& values);
  Command& set_stdin(Stdio stdio);
  Command& set_stdout(Stdio stdio);
  Command& set_stderr(Stdio stdio);
  Command& set_priority(Priority priority);
  Command& set_env(std::string name, std::string value);

  const std::filesystem::path& program() const { return m_program; }
  const std::vector<std::string>& arguments() const { return m_arguments; }
  Priority priority() const { return m_priority; }

  // Starts the child. A failure (the program missing or not executable, no process left) is the
  // system's text alone, such as "No such file or directory (os error 2)".
  core::Expected<Child> spawn() const;

 private:
  std::filesystem::path m_program;
  std::vector<std::string> m_arguments;
  Stdio m_stdin = Stdio::null;
  Stdio m_stdout = Stdio::null;
  Stdio m_stderr = Stdio::null;
  Priority m_priority = Priority::normal;
  std::vector<std::pair<std::string, std::string>> m_env;
};

// A started child that this object owns until it has been waited for. A child still unreaped when
// its owner goes away is killed and waited for, so no call leaves a child behind by accident.
//
// Exit codes: the child's own exit status, or 128 plus the signal number when a signal ended it
// (as shells report it).
class Child {
 public:
  Child(pid_t pid, UniqueFd stdin_pipe, UniqueFd stdout_pipe, UniqueFd stderr_pipe);
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return m_pid; }

  // The parent's ends of the piped streams (empty for a stream on /dev/null, or once taken).
  UniqueFd take_stdin() { return std::move(m_stdin); }
  UniqueFd take_stdout() { return std::move(m_stdout); }
  UniqueFd take_stderr() { return std::move(m_stderr); }

  // The exit code when the child has ended, none while it runs; the error is the system's text.
  core::Expected<std::optional<int>> try_wait();
  // Blocks until the child has ended.
  core::Expected<int> wait();
  // Sends SIGKILL to the child's process group; does nothing once the child has been reaped.
  void kill();

 private:
  pid_t m_pid;
  std::optional<int> m_exit_code;
  UniqueFd m_stdin;
  UniqueFd m_stdout;
  UniqueFd m_stderr;
};

// A command with every stream on /dev/null at normal priority: for version probes, queries and
// the programs whose callers watch them.
Command hidden_command(std::filesystem::path program);

// `hidden_command` at below-normal priority: for conversions and installations.
Command converter_command(std::filesystem::path program);

// Makes the process ignore SIGPIPE, so that writing to a child that has gone fails with EPIPE
// instead of ending Kelto. Starting a child does this too; calling it again does nothing.
void ignore_sigpipe();

}  // namespace process
