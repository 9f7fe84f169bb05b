/*
 * Keeps the commands by name and takes a call from its name to its reply. dispatch_command looks
 * the command up and passes it to run_call, directly or inside a spawned task. There `prepare`
 * decodes the arguments and returns a job, and the job's outcome becomes the reply.
 */
#include "commands/command_table.hpp"

#include <fmt/format.h>

namespace commands {

// A second command under the same name replaces the first.
void CommandTable::add(std::string name, Command command) { m_commands[std::move(name)] = std::move(command); }

void CommandTable::add_dispatcher(std::string name,
                                  std::function<core::Expected<core::Json>(const Args&, AppHandle&)> body) {
  Command command;
  command.runs = Runs::dispatcher;
  command.prepare = [body = std::move(body)](const Args& args, AppHandle& app) -> core::Expected<Job> {
    // The copied `args` still points to the call's JSON, so the job must run while the call is
    // alive; run_call sees to that.
    return Job([body, args, &app] { return body(args, app); });
  };
  add(std::move(name), std::move(command));
}

void CommandTable::add_task(std::string name, std::function<core::Expected<Job>(const Args&, AppHandle&)> prepare) {
  Command command;
  command.runs = Runs::task;
  command.prepare = std::move(prepare);
  add(std::move(name), std::move(command));
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = m_commands.find(name);
  return it == m_commands.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, command] : m_commands) out.push_back(name);
  return out;
}

std::string command_not_found(std::string_view name) { return fmt::format("Command {} not found", name); }

std::string error_members(const core::Error& error) {
  // to_compact quotes and escapes the text. The members come without braces, for the caller to
  // place in an object.
  std::string members = "\"error\":" + core::to_compact(core::Json(error.message));
  if (error.code) members += ",\"code\":" + core::to_compact(core::Json(*error.code));
  return members;
}

namespace {

core::Expected<std::string> answer(const core::Expected<core::Json>& result) {
  if (!result) return std::unexpected(result.error());
  return core::to_compact(*result);
}

void run_call(const Command& command, AppHandle& app, const CommandCall& call) {
  Args args(call.name, call.args ? &*call.args : nullptr);
  auto job = command.prepare(args, app);
  if (!job) {
    call.reply(std::unexpected(job.error()));
    return;
  }
  // Two layers: the outer one fails when the job broke off with an exception, the inner one is the
  // command's own result.
  auto outcome = app.runtime().run_job(*job);
  if (outcome) {
    call.reply(answer(*outcome));
  } else if (command.failed_job_reply) {
    call.reply(core::to_compact(command.failed_job_reply(app)));
  } else {
    call.reply(std::unexpected(core::Error(command.failed_job_prefix + outcome.error())));
  }
}

}  // namespace

bool dispatch_command(const CommandTable& table, AppHandle& app, CommandCall call) {
  const Command* command = table.find(call.name);
  if (!command) return false;
  if (command->runs == Runs::dispatcher) {
    run_call(*command, app, call);
    return true;
  }
  // The task owns the call and with it the JSON that Args points to. The command and the app are
  // borrowed, so the table and the app must outlive the task.
  app.runtime().spawn([command, &app, call = std::move(call)] { run_call(*command, app, call); });
  return true;
}

}  // namespace commands
