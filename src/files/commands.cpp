/*
 * Registers the file commands that run as tasks. Each works in two stages: `prepare` reads the
 * arguments and fails early if they are wrong, then the Job it returns does the work and gives the
 * JSON reply. Opening and revealing share one builder and differ only in the function passed to
 * it.
 */
#include "files/commands.hpp"

#include "files/inspection.hpp"
#include "platform/desktop.hpp"
#include "platform/open_reveal.hpp"

namespace files {

namespace {

using commands::AppHandle;
using commands::Args;
using commands::Job;

core::Expected<Job> prepare_inspect(const Args& args, AppHandle&) {
  auto paths = args.paths("paths");
  if (!paths) return std::unexpected(paths.error());
  // The paths are moved into the job, which runs after this function has returned and its locals
  // are gone.
  return Job([paths = std::move(*paths)]() -> core::Expected<core::Json> {
    auto records = describe_files(paths);
    if (!records) return std::unexpected(records.error());
    return core::to_json(*records);
  });
}

using DesktopAction = core::Expected<void> (*)(platform::Desktop&, std::string_view);

// `action` is a plain function pointer and can be copied freely, but `desktop` is held by
// reference through both lambdas, so it must outlive the command and its jobs.
commands::Command desktop_command(platform::Desktop& desktop, DesktopAction action) {
  commands::Command command;
  command.runs = commands::Runs::task;
  command.prepare = [action, &desktop](const Args& args, AppHandle&) -> core::Expected<Job> {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    return Job([action, &desktop, path = std::move(*path)]() -> core::Expected<core::Json> {
      auto done = action(desktop, path);
      if (!done) return std::unexpected(done.error());
      return core::Json(nullptr);
    });
  };
  return command;
}

}  // namespace

void register_commands(commands::CommandTable& table, platform::Desktop& desktop) {
  commands::Command inspect;
  inspect.runs = commands::Runs::task;
  inspect.prepare = prepare_inspect;
  table.add("inspect_files", std::move(inspect));
  table.add("open_file", desktop_command(desktop, platform::open_with_default_app));
  table.add("reveal_file", desktop_command(desktop, platform::reveal_in_folder));
}

}  // namespace files
