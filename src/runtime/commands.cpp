/*
 * Registers the two runtime commands, one reporting the machine's components and one installing
 * those the page asks for. Each prepare step only returns a job; the inspecting or installing
 * happens when that job is run.
 */
#include "runtime/commands.hpp"

#include "runtime/install_components.hpp"
#include "runtime/machine_info.hpp"

namespace runtime {

void register_commands(commands::CommandTable& table) {
  table.add("machine_info", commands::Command{.runs = commands::Runs::task,
                                              .prepare = [](const commands::Args&,
                                                            commands::AppHandle&) -> core::Expected<commands::Job> {
                                                return commands::Job([]() -> core::Expected<core::Json> {
                                                  return core::to_json(collect_runtime_components());
                                                });
                                              },
                                              .failed_job_prefix = "Could not inspect runtime components: "});

  table.add("install_runtime_components",
            commands::Command{
                .runs = commands::Runs::task,
                .prepare = [](const commands::Args& args, commands::AppHandle&) -> core::Expected<commands::Job> {
                  // Arguments are read while preparing, so a bad id list is refused before a job
                  // exists. The job then owns the ids by move and does not depend on the args
                  // reference.
                  auto ids = args.strings("componentIds");
                  if (!ids) return std::unexpected(ids.error());
                  return commands::Job([ids = std::move(*ids)]() -> core::Expected<core::Json> {
                    auto installed = install_components(ids);
                    if (!installed) return std::unexpected(installed.error());
                    // Success carries no data, so the page gets null; a failure carries the result
                    // code from the installer.
                    return core::Json(nullptr);
                  });
                },
                .failed_job_prefix = "Could not install runtime components: "});
}

}  // namespace runtime
