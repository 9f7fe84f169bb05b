#include "files/commands.hpp"

#include "files/inspection.hpp"
#include "files/open_reveal.hpp"
#include "platform/desktop.hpp"

namespace files {

namespace {

using app::AppHandle;
using app::Args;
using app::Job;

core::Expected<Job> prepare_inspect(const Args& args, AppHandle&) {
  auto paths = args.strings("paths");
  if (!paths) return std::unexpected(paths.error());
  return Job([paths = std::move(*paths)]() -> core::Expected<core::Json> {
    auto records = describe_files(paths);
    if (!records) return std::unexpected(records.error());
    return core::to_json(*records);
  });
}

using DesktopAction = core::Expected<void> (*)(platform::Desktop&, std::string_view);

app::Command desktop_command(DesktopAction action) {
  app::Command command;
  command.runs = app::Runs::task;
  command.prepare = [action](const Args& args, AppHandle& app) -> core::Expected<Job> {
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    platform::Desktop* desktop = app.state<platform::Desktop>();
    return Job([action, desktop, path = std::move(*path)]() -> core::Expected<core::Json> {
      if (!desktop) return core::fail("The desktop session is not available.");
      auto done = action(*desktop, path);
      if (!done) return std::unexpected(done.error());
      return core::Json(nullptr);
    });
  };
  return command;
}

}  // namespace

void register_commands(app::CommandTable& table) {
  app::Command inspect;
  inspect.runs = app::Runs::task;
  inspect.prepare = prepare_inspect;
  table.add("inspect_files", std::move(inspect));
  table.add("open_file", desktop_command(open_with_default_app));
  table.add("reveal_file", desktop_command(reveal_in_folder));
}

}  // namespace files
