/*
 * Connects the update functions to the command table and to program start. The commands share one
 * UpdateState, captured by reference, so it must outlive the table and its jobs. Status and clear
 * answer directly, while check, download and install return a Job whose body does the work when it
 * is run. Progress and state changes reach the windows through an Emit built around the shell.
 */
#include "update/commands.hpp"

#include <unistd.h>

#include "core/shell.hpp"
#include "settings/settings_file.hpp"
#include "update/feed_url.hpp"
#include "update/handoff.hpp"
#include "update/signature.hpp"
#include "update/update_check.hpp"
#include "update/update_download.hpp"

namespace update {
namespace {

using commands::AppHandle;
using commands::Args;
using commands::Job;
using core::Expected;
using core::Json;

constexpr std::uint64_t kDailyInterval = 86400;

// Events go to every window; a failure to deliver one is of no concern to the update.
Emit emitter(core::Shell& shell) {
  // The closure holds a reference, so an Emit must not be used after its shell is gone.
  return [&shell](std::string_view event, const Json& payload) { (void)core::emit(shell, event, payload); };
}

Emit emitter(AppHandle& app) { return emitter(app.shell()); }

}  // namespace

void register_commands(commands::CommandTable& table, UpdateState& state, std::function<void()> exit_app) {
  table.add_task("update_check", [&state](const Args&, AppHandle& app) -> Expected<Job> {
    return Job([&state, &app]() -> Expected<Json> {
      return core::to_json(run_update_check(app.runtime(), state, emitter(app), release_key()));
    });
  });

  table.add_dispatcher("update_status", [&state](const Args&, AppHandle&) -> Expected<Json> {
    auto status = state.status();
    // With no status held, the caller gets JSON null and no error.
    return status ? core::to_json(*status) : Json(nullptr);
  });

  table.add_dispatcher("update_clear", [&state](const Args&, AppHandle& app) -> Expected<Json> {
    discard_update(state, emitter(app));
    return Json(nullptr);
  });

  commands::Command download;
  download.runs = commands::Runs::task;
  download.failed_job_prefix = "Update download failed: ";
  download.prepare = [&state](const Args&, AppHandle& app) -> Expected<Job> {
    return Job([&state, &app]() -> Expected<Json> {
      auto status = download_latest_update(state, emitter(app), release_key());
      if (!status) return std::unexpected(status.error());
      return core::to_json(*status);
    });
  };
  table.add("update_download", std::move(download));

  commands::Command install;
  install.runs = commands::Runs::task;
  install.failed_job_prefix = "Update install failed: ";
  // exit_app is captured by value in both closures, because the parameter of register_commands is
  // gone when the job runs.
  install.prepare = [&state, exit_app](const Args&, AppHandle&) -> Expected<Job> {
    return Job([&state, exit_app]() -> Expected<Json> {
      auto installed = install_stored_update(state, release_key(), ::getpid(), exit_app);
      if (!installed) return std::unexpected(installed.error());
      return Json(nullptr);
    });
  };
  table.add("update_install", std::move(install));
}

void restore_update_notice(core::Shell& shell, UpdateState& state) {
  restore_update_notice(state, emitter(shell), settings::load_settings().update_check_enabled);
}

void start_daily_update_check(AppHandle& app, UpdateState& state, std::function<void()> refresh_tray) {
  app.runtime().spawn([&app, &state, refresh_tray] {
    if (!settings::load_settings().update_check_enabled) return;
    if (update_feed_url().empty()) return;
    if (!settings::update_check_due(kDailyInterval)) return;
    // Recorded before the check runs, so a check that fails still counts for the day. The returns
    // above come first, so a day without a feed or with checks off is not used up.
    settings::record_update_check_day();
    UpdateCheckResult result = run_update_check(app.runtime(), state, emitter(app), release_key());
    // An empty refresh_tray is allowed; calling it untested would throw std::bad_function_call.
    if ((result.status.state == "available" || result.status.state == "ready") && refresh_tray) refresh_tray();
  });
}

}  // namespace update
