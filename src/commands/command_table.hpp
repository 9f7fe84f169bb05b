#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_handle.hpp"
#include "commands/args.hpp"
#include "core/error.hpp"
#include "core/json.hpp"

namespace commands {

// Where a command runs: inside the dispatcher on the main thread, or as a task whose blocking
// work goes to the runtime's pool.
enum class Runs { dispatcher, task, task_without_pool };

// The work of a command once its arguments are decoded.
using Job = std::function<core::Expected<core::Json>()>;

struct Command {
  Runs runs = Runs::task;
  // Decodes the arguments (the first failure is the reply, and nothing of the command runs) and
  // does what comes before the blocking work; returns the blocking work.
  std::function<core::Expected<Job>(const Args&, AppHandle&)> prepare;
  // Put before the runtime's text when the blocking work fails by an exception.
  std::string failed_job_prefix;
  // When set, a failed job is answered with this value instead of an error.
  std::function<core::Json(AppHandle&)> failed_job_reply;
};

class CommandTable {
 public:
  void add(std::string name, Command command);

  // A command whose body is quick and runs inside the dispatcher.
  void add_dispatcher(std::string name, std::function<core::Expected<core::Json>(const Args&, AppHandle&)> body);

  // A command that runs as a task: `prepare` decodes its arguments and returns its blocking work.
  void add_task(std::string name, std::function<core::Expected<Job>(const Args&, AppHandle&)> prepare);

  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Command, std::less<>> m_commands;
};

// One call as the shell hands it over. The reply is called exactly once: with the compact JSON
// of the success value, or with the error text.
struct CommandCall {
  std::string name;
  std::optional<core::Json> args;  // none: the caller sent raw bytes
  std::function<void(core::Expected<std::string>)> reply;
};

// Finds the command by its exact name and answers the call, at once or from a task. Returns false
// (and leaves the call unanswered) when no command has that name.
bool dispatch_command(const CommandTable& table, AppHandle& app, CommandCall call);

// A failed call's members as the page's side receives them: "error" with the text, then "code"
// only when the error has one, so that an answer without a code reads as it always did.
std::string error_members(const core::Error& error);

// The text the shell answers an unknown command with.
std::string command_not_found(std::string_view name);

}  // namespace commands
