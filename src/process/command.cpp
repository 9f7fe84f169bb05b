/*
 * Starts programs with fork and execve and follows them until they are reaped. `Command` gathers
 * the settings, and `spawn` turns them into an argument array, an environment and descriptors
 * before it forks, so that the child's side, `exec_child`, has only system calls left to make. A
 * close-on-exec pipe tells the parent whether the exec worked. The resulting `Child` holds the pid
 * and the parent's pipe ends, and stores the exit code once waitpid has reaped the process; from
 * then on the pid is not used for waiting or signalling.
 */
#include "process/command.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>

#include "process/path_search.hpp"

extern char** environ;

namespace process {

namespace {

constexpr int kBelowNormalNice = 10;

// The child's descriptors are moved onto 0, 1 and 2 with dup2; a source that already sits there
// would keep its close-on-exec flag or be overwritten by another stream, so none may.
core::Expected<UniqueFd> above_stdio(UniqueFd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  // Takes the lowest free descriptor from 3 up. If Kelto runs with its stdin closed, a new
  // descriptor can be 0 and has to move.
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return core::fail(core::os_error_text(errno));
  return UniqueFd(moved);
}

core::Expected<UniqueFd> open_null() {
  // Opened for reading and writing, so one descriptor can serve as stdin and as both outputs.
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return core::fail(core::os_error_text(errno));
  return above_stdio(UniqueFd(fd));
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Both ends are close-on-exec from the start, so a child started by another thread at the same
// moment does not keep a copy after its exec. A stray write end would hold back the end of file.
core::Expected<Pipe> open_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return core::fail(core::os_error_text(errno));
  UniqueFd read(ends[0]);
  UniqueFd write(ends[1]);
  auto read_moved = above_stdio(std::move(read));
  if (!read_moved) return std::unexpected(read_moved.error());
  auto write_moved = above_stdio(std::move(write));
  if (!write_moved) return std::unexpected(write_moved.error());
  return Pipe{std::move(*read_moved), std::move(*write_moved)};
}

// A child that exits with 3 gives 3, and one ended by SIGKILL (9) gives 137.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Runs in the forked child: only async-signal-safe calls from here to exec. A failure is reported
// as its errno through `report`, which closes by itself on a successful exec.
[[noreturn]] void exec_child(const char* file, char* const argv[], char* const envp[], const int streams[3], int report,
                             bool below_normal) {
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  // Ignored signals stay ignored across exec; the child gets SIGPIPE back, and no blocked signal.
  ::sigaction(SIGPIPE, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // Holds the first failure; the required steps after it are skipped and its errno is reported.
  int error = 0;
  if (::setpgid(0, 0) != 0) error = errno;
  if (!error && below_normal) {
    // -1 is also a valid priority, so only errno tells a failure apart, and it must be cleared
    // first.
    errno = 0;
    int now = ::getpriority(PRIO_PROCESS, 0);
    // A higher nice value means a lower priority: 0 goes to 10, while 15 stays. A failure here
    // does not stop the start.
    if (errno == 0 && now < kBelowNormalNice) ::setpriority(PRIO_PROCESS, 0, kBelowNormalNice);
  }
  // dup2 leaves close-on-exec off on the target, so these three survive the exec.
  for (int target = 0; !error && target < 3; ++target) {
    if (::dup2(streams[target], target) < 0) error = errno;
  }
  // The rest are marked close-on-exec and not closed at once, because `report` must still work if
  // execve fails.
  if (!error) {
    // Whatever else Kelto has open (descriptors opened by libraries without O_CLOEXEC) stays out.
    ::syscall(SYS_close_range, 3U, UINT_MAX, CLOSE_RANGE_CLOEXEC);
    ::execve(file, argv, envp);
    error = errno;
  }
  // An int is small enough for a pipe to take whole, so the parent reads either a complete errno
  // or nothing.
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

}  // namespace

// The flag also means that a later call does not restore SIG_IGN if other code has changed the
// handler since.
void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

Command& Command::arg(std::string value) {
  m_arguments.push_back(std::move(value));
  return *this;
}

Command& Command::args(const std::vector<std::string>& values) {
  m_arguments.insert(m_arguments.end(), values.begin(), values.end());
  return *this;
}

Command& Command::set_stdin(Stdio stdio) {
  m_stdin = stdio;
  return *this;
}

Command& Command::set_stdout(Stdio stdio) {
  m_stdout = stdio;
  return *this;
}

Command& Command::set_stderr(Stdio stdio) {
  m_stderr = stdio;
  return *this;
}

Command& Command::set_priority(Priority priority) {
  m_priority = priority;
  return *this;
}

Command& Command::set_env(std::string name, std::string value) {
  m_env.emplace_back(std::move(name), std::move(value));
  return *this;
}

core::Expected<Child> Command::spawn() const {
  ignore_sigpipe();

  std::filesystem::path file = m_program;
  if (m_program.native().find('/') == std::string::npos) {
    auto found = find_on_path(m_program.native(), current_path_list());
    if (!found) return core::fail(core::os_error_text(ENOENT));
    file = std::move(*found);
  }

  // Everything the child needs is made before the fork.
  std::vector<std::string> owned;
  owned.reserve(m_arguments.size() + 1);
  // The program's own name comes first, as it was given and not as the path found for it.
  owned.push_back(m_program.native());
  owned.insert(owned.end(), m_arguments.begin(), m_arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once `owned` is complete, as a growing vector could move the strings.
  for (std::string& item : owned) argv.push_back(item.data());
  argv.push_back(nullptr);

  std::vector<std::string> owned_env;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    // The "=" must follow the name directly: setting PATH replaces "PATH=/bin" but keeps
    // "PATHS=x". The size test keeps the index in range.
    bool replaced = std::any_of(m_env.begin(), m_env.end(), [&](const auto& variable) {
      return text.size() > variable.first.size() && text.starts_with(variable.first) &&
             text[variable.first.size()] == '=';
    });
    if (!replaced) owned_env.emplace_back(text);
  }
  for (const auto& [name, value] : m_env) owned_env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& item : owned_env) envp.push_back(item.data());
  envp.push_back(nullptr);

  auto null = open_null();
  if (!null) return std::unexpected(null.error());

  UniqueFd parent_ends[3];
  UniqueFd child_ends[3];
  const Stdio modes[3] = {m_stdin, m_stdout, m_stderr};
  int streams[3];
  for (int i = 0; i < 3; ++i) {
    if (modes[i] == Stdio::pipe) {
      auto pipe = open_pipe();
      if (!pipe) return std::unexpected(pipe.error());
      // The child reads its stdin from the pipe and writes its output into one.
      parent_ends[i] = i == 0 ? std::move(pipe->write) : std::move(pipe->read);
      child_ends[i] = i == 0 ? std::move(pipe->read) : std::move(pipe->write);
      streams[i] = child_ends[i].get();
    } else {
      streams[i] = null->get();
    }
  }
  auto report = open_pipe();
  if (!report) return std::unexpected(report.error());

  pid_t pid = ::fork();
  if (pid < 0) return core::fail(core::os_error_text(errno));
  if (pid == 0)
    exec_child(file.c_str(), argv.data(), envp.data(), streams, report->write.get(),
               m_priority == Priority::below_normal);

  // Also from this side, so that the group exists whichever of the two runs first.
  ::setpgid(pid, pid);
  // Must come before the read below. While the parent holds a write end, a successful exec would
  // never show as end of file, and the read would block.
  report->write.reset();
  // Otherwise the parent's own copies would keep an output pipe from ending when the child exits.
  for (UniqueFd& end : child_ends) end.reset();
  null->reset();

  int error = 0;
  ssize_t got;
  do {
    got = ::read(report->read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  // A full errno means the exec failed, and the child is reaped here because no `Child` will own
  // it. End of file means the program is running.
  if (got == static_cast<ssize_t>(sizeof error)) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return core::fail(core::os_error_text(error));
  }
  return Child(pid, std::move(parent_ends[0]), std::move(parent_ends[1]), std::move(parent_ends[2]));
}

Child::Child(pid_t pid, UniqueFd stdin_pipe, UniqueFd stdout_pipe, UniqueFd stderr_pipe)
    : m_pid(pid), m_stdin(std::move(stdin_pipe)), m_stdout(std::move(stdout_pipe)), m_stderr(std::move(stderr_pipe)) {}

// The -1 left behind makes the destructor and `kill` do nothing on the moved-from object.
Child::Child(Child&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_exit_code(other.m_exit_code),
      m_stdin(std::move(other.m_stdin)),
      m_stdout(std::move(other.m_stdout)),
      m_stderr(std::move(other.m_stderr)) {}

Child::~Child() {
  if (m_pid <= 0 || m_exit_code) return;
  // Killed first, since `wait` would otherwise block for as long as the child runs.
  kill();
  (void)wait();
}

core::Expected<std::optional<int>> Child::try_wait() {
  // A reaped pid cannot be waited for again and may be reused, so the stored code answers later
  // calls.
  if (m_exit_code) return m_exit_code;
  int status;
  pid_t done;
  do {
    done = ::waitpid(m_pid, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return core::fail(core::os_error_text(errno));
  if (done == 0) return std::optional<int>();
  m_exit_code = exit_code_of(status);
  return m_exit_code;
}

// Does not read the pipes: a child blocked on a full output pipe does not end until someone drains
// it.
core::Expected<int> Child::wait() {
  if (m_exit_code) return *m_exit_code;
  int status;
  pid_t done;
  do {
    done = ::waitpid(m_pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return core::fail(core::os_error_text(errno));
  m_exit_code = exit_code_of(status);
  return *m_exit_code;
}

// Only sends the signals; the child still has to be reaped by `wait` or `try_wait`.
void Child::kill() {
  // An unreaped child keeps its pid and its group id, so neither can belong to anyone else yet.
  if (m_pid <= 0 || m_exit_code) return;
  ::kill(-m_pid, SIGKILL);
  ::kill(m_pid, SIGKILL);
}

Command hidden_command(std::filesystem::path program) { return Command(std::move(program)); }

Command converter_command(std::filesystem::path program) {
  return Command(std::move(program)).set_priority(Priority::below_normal);
}

}  // namespace process
