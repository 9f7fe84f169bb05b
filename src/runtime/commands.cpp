#include "runtime/commands.hpp"

#include "runtime/install_components.hpp"
#include "runtime/machine_info.hpp"

namespace runtime {

void register_commands(app::CommandTable& table) {
  table.add("machine_info", app::Command{.runs = app::Runs::task,
                                         .prepare = [](const app::Args&, app::AppHandle&) -> core::Expected<app::Job> {
                                           return app::Job([]() -> core::Expected<core::Json> {
                                             return to_json(collect_runtime_components());
                                           });
                                         },
                                         .failed_job_prefix = "Could not inspect runtime components: "});

  table.add("install_runtime_components",
            app::Command{.runs = app::Runs::task,
                         .prepare = [](const app::Args& args, app::AppHandle&) -> core::Expected<app::Job> {
                           auto ids = args.strings("componentIds");
                           if (!ids) return std::unexpected(ids.error());
                           return app::Job([ids = std::move(*ids)]() -> core::Expected<core::Json> {
                             auto installed = install_components(ids);
                             if (!installed) return std::unexpected(installed.error());
                             return core::Json(nullptr);
                           });
                         },
                         .failed_job_prefix = "Could not install runtime components: "});
}

}  // namespace runtime
