#include "process/runner.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace process {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollInterval{50};
constexpr std::size_t kReadPiece = 8192;

// One captured stream, read on a thread of its own. The bytes live apart from the thread so that
// a reader that is let go keeps what it needs.
class PipeReader {
 public:
  // Fails with the system's text when no thread can be started.
  static core::Expected<PipeReader> start(UniqueFd pipe) {
    auto bytes = std::make_shared<std::string>();
    try {
      std::thread thread([bytes, pipe = std::move(pipe)]() mutable {
        try {
          *bytes = read_pipe_capped(std::move(pipe));
        } catch (...) {
          bytes->clear();  // a reader that fails yields an empty stream
        }
      });
      return PipeReader(std::move(thread), std::move(bytes));
    } catch (const std::system_error& error) {
      return core::fail(core::os_error_text(error.code().value()));
    }
  }

  PipeReader(PipeReader&&) = default;
  ~PipeReader() { let_go(); }

  std::string join() {
    if (m_thread.joinable()) m_thread.join();
    return std::move(*m_bytes);
  }

  void let_go() {
    if (m_thread.joinable()) m_thread.detach();
  }

 private:
  PipeReader(std::thread thread, std::shared_ptr<std::string> bytes)
      : m_thread(std::move(thread)), m_bytes(std::move(bytes)) {}

  std::thread m_thread;
  std::shared_ptr<std::string> m_bytes;
};

// The wording of one kind of supervised run.
struct Texts {
  const char* start;
  const char* monitor;
  bool elapsed_in_timeout;  // the converter names the seconds elapsed, the others the time-out
  const char* timeout;
};

constexpr Texts kCommandTexts{"Could not start the command: ", "Could not monitor the command: ", false,
                              "The command did not finish within {} seconds."};
constexpr Texts kConverterTexts{"Could not start the converter: ", "Could not monitor the converter: ", true,
                                "The conversion did not finish within {} seconds."};

// Polls `child` until it ends or the deadline passes; at the deadline, or when the poll fails, the
// child's group is killed and the child waited for.
core::Expected<int> watch(Child& child, Clock::time_point start, std::chrono::seconds timeout, const Texts& texts) {
  const Clock::time_point deadline = start + timeout;
  while (true) {
    auto state = child.try_wait();
    if (!state) {
      child.kill();
      (void)child.wait();
      return core::fail(texts.monitor + state.error().message);
    }
    if (*state) return **state;
    Clock::time_point now = Clock::now();
    if (now >= deadline) {
      child.kill();
      (void)child.wait();
      auto seconds = texts.elapsed_in_timeout ? std::chrono::duration_cast<std::chrono::seconds>(now - start).count()
                                              : timeout.count();
      return core::fail(fmt::format(fmt::runtime(texts.timeout), seconds));
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

core::Expected<CommandOutput> run_captured(Command command, std::chrono::seconds timeout, bool join_after_failure) {
  const Clock::time_point start = Clock::now();
  command.set_stdout(Stdio::pipe).set_stderr(Stdio::pipe);
  auto child = command.spawn();
  if (!child) return core::fail(kCommandTexts.start + child.error().message);

  std::optional<PipeReader> readers[2];
  UniqueFd pipes[2] = {child->take_stdout(), child->take_stderr()};
  for (int i = 0; i < 2; ++i) {
    auto reader = PipeReader::start(std::move(pipes[i]));
    if (!reader) {
      // Whatever reader did start is let go with its pipe.
      child->kill();
      (void)child->wait();
      return core::fail(kCommandTexts.start + reader.error().message);
    }
    readers[i].emplace(std::move(*reader));
  }

  auto status = watch(*child, start, timeout, kCommandTexts);
  if (!status && !join_after_failure) return std::unexpected(status.error());
  CommandOutput output;
  output.stdout = readers[0]->join();
  output.stderr = readers[1]->join();
  if (!status) return std::unexpected(status.error());
  output.status = *status;
  return output;
}

}  // namespace

std::string read_pipe_capped(UniqueFd pipe, std::size_t limit) {
  std::string stored;
  char buffer[kReadPiece];
  while (true) {
    ssize_t got = ::read(pipe.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    std::size_t room = limit - stored.size();
    stored.append(buffer, std::min(static_cast<std::size_t>(got), room));
  }
  return stored;
}

core::Expected<CommandOutput> run_command(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments, std::chrono::seconds timeout) {
  return run_captured(hidden_command(program).args(arguments), timeout, true);
}

core::Expected<CommandOutput> run_command_below_normal(const std::filesystem::path& program,
                                                       const std::vector<std::string>& arguments,
                                                       std::chrono::seconds timeout) {
  return run_captured(converter_command(program).args(arguments), timeout, false);
}

core::Expected<int> run_converter(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                  std::chrono::seconds timeout) {
  const Clock::time_point start = Clock::now();
  auto child = converter_command(program).args(arguments).spawn();
  if (!child) return core::fail(kConverterTexts.start + child.error().message);
  return watch(*child, start, timeout, kConverterTexts);
}

core::Expected<CommandOutput> run_hidden_output(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments) {
  auto child = hidden_command(program).args(arguments).set_stdout(Stdio::pipe).set_stderr(Stdio::pipe).spawn();
  if (!child) return std::unexpected(child.error());

  // Both pipes are drained side by side on this thread, so neither can fill up and stall the child.
  UniqueFd pipes[2] = {child->take_stdout(), child->take_stderr()};
  std::string* sinks[2];
  CommandOutput output;
  sinks[0] = &output.stdout;
  sinks[1] = &output.stderr;
  char buffer[kReadPiece];
  while (pipes[0] || pipes[1]) {
    pollfd watched[2];
    nfds_t count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (!pipes[i]) continue;
      watched[count] = pollfd{pipes[i].get(), POLLIN, 0};
      which[count++] = i;
    }
    if (::poll(watched, count, -1) < 0) {
      if (errno == EINTR) continue;
      // Closing the pipes lets a child that still writes fail instead of waiting for us forever.
      pipes[0].reset();
      pipes[1].reset();
      break;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (!watched[k].revents) continue;
      int i = which[k];
      ssize_t got = ::read(pipes[i].get(), buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        pipes[i].reset();
      }
    }
  }
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  output.status = *status;
  return output;
}

}  // namespace process
