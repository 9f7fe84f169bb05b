#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "process/command.hpp"
#include "process/unique_fd.hpp"

namespace process {

// At most this many bytes of each stream are kept by `run_command` and `run_command_below_normal`;
// the rest is read and dropped, so the child never stalls on a full pipe.
inline constexpr std::size_t kCaptureLimit = 4'194'304;

// The result of a run with captured output. `stdout` and `stderr` hold bytes, not checked text;
// decode them with `lossy_utf8` (process/output_text.hpp) to read them.
struct CommandOutput {
  int status = 0;  // the exit code (see `Child`); a non-zero code is the caller's to judge
  std::string stdout;
  std::string stderr;
};

// The blocking runs. Each starts `program` (a path, or a name looked up on PATH) with `arguments`,
// stdin on /dev/null, and returns once the child has ended. The three with a time-out poll the
// child every 50 ms and, at the deadline, kill its process group and wait for it. Their failures:
//   "Could not start the command: {system text}"      the child could not be started
//   "Could not monitor the command: {system text}"    asking whether it had ended failed
//   "The command did not finish within {N} seconds."  N is the time-out
// and for `run_converter` "Could not start the converter: ...", "Could not monitor the converter:
// ..." and "The conversion did not finish within {N} seconds.", N the whole seconds elapsed.

// Normal priority; stdout and stderr captured by one reader thread each, capped at kCaptureLimit.
// Returns only when both pipes are closed, also after a failure.
core::Expected<CommandOutput> run_command(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments, std::chrono::seconds timeout);

// As `run_command` at below-normal priority, except that after a failure it returns at once: the
// readers finish on their own when the pipes close (a process that left the child's group may
// still hold them) and their bytes are dropped.
core::Expected<CommandOutput> run_command_below_normal(const std::filesystem::path& program,
                                                       const std::vector<std::string>& arguments,
                                                       std::chrono::seconds timeout);

// Below-normal priority, every stream on /dev/null; returns the exit code.
core::Expected<int> run_converter(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                  std::chrono::seconds timeout);

// Normal priority, both output streams read to their end without a cap and without a time-out.
// A start failure is the system's text alone.
core::Expected<CommandOutput> run_hidden_output(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments);

// Reads `pipe` to its end in 8 KiB pieces and closes it; keeps the first `limit` bytes. A read
// error other than an interruption ends the capture with what was read so far.
std::string read_pipe_capped(UniqueFd pipe, std::size_t limit = kCaptureLimit);

}  // namespace process
