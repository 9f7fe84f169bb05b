/*
 * Connects the page's commands for the radial window to the functions that show, describe and hide
 * it. Showing and describing return a job, while hiding and standing down act at once in the
 * handler. The handlers that touch the ring share one `RingState` by reference, so it must outlive
 * the table.
 */
#include "ring/commands.hpp"

#include "core/page_keys.hpp"
#include "ring/radial_window.hpp"

namespace ring {

namespace {

using commands::AppHandle;
using commands::Args;
using commands::Job;
using core::Expected;
using core::Json;

}  // namespace

void register_commands(commands::CommandTable& table, RingState& state, DescribeFiles describe) {
  table.add_task("show_files_in_radial", [&state, describe](const Args& args, AppHandle& app) -> Expected<Job> {
    auto files = args.strings("files");
    if (!files) return std::unexpected(files.error());
    auto mode = args.optional_string("mode");
    if (!mode) return std::unexpected(mode.error());
    // An empty list is refused here, before any job is built.
    if (files->empty()) return core::fail(core::keys::no_files);
    // `mutable` lets the file list and the mode be moved out of the job, so it is good for one run
    // only. Without a mode, `actions` is used.
    return Job([&state, &app, describe, files = std::move(*files),
                mode = mode->value_or("actions")]() mutable -> Expected<Json> {
      auto context =
          show_radial_at(app.shell(), state, describe, std::move(files), std::move(mode), std::nullopt, false);
      if (!context) return std::unexpected(context.error());
      return core::to_json(*context);
    });
  });

  table.add_task("get_radial_context", [&state, describe](const Args&, AppHandle&) -> Expected<Job> {
    return Job([&state, describe]() -> Expected<Json> {
      auto context = current_radial_context(state, describe);
      if (!context) return std::unexpected(context.error());
      return core::to_json(*context);
    });
  });

  table.add_dispatcher("hide_radial", [&state](const Args&, AppHandle& app) -> Expected<Json> {
    hide_ring(app.shell(), state);
    return Json(nullptr);
  });

  table.add_dispatcher("stand_down_radial", [&state](const Args&, AppHandle& app) -> Expected<Json> {
    stand_down_ring(app.shell(), state);
    return Json(nullptr);
  });

  // The page tells whether it would refuse the drop; the drop itself is always taken.
  table.add_dispatcher("set_drop_refusal", [](const Args& args, AppHandle&) -> Expected<Json> {
    // The value is only decoded: a malformed one is an error, and true and false get the same
    // reply.
    auto refused = args.boolean("refused");
    if (!refused) return std::unexpected(refused.error());
    return Json(nullptr);
  });
}

}  // namespace ring
