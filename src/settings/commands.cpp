/*
 * Registers the settings commands on the command table, and each handler works in two stages. The
 * outer function decodes the arguments and returns an error at once when they are bad; otherwise
 * it returns a Job, which holds the loading, saving and folder work. Hooks that must act at once
 * run in the outer stage, before the save, while the switch-off hook runs inside the job after it.
 * Setters reply with the new value or, where a change affects the folders shown, with a freshly
 * built settings view.
 */
#include "settings/commands.hpp"

#include <memory>

#include "platform/desktop.hpp"
#include "platform/open_reveal.hpp"
#include "settings/output_folders.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_view.hpp"
#include "settings/ui_language.hpp"

namespace settings {
namespace {

using commands::AppHandle;
using commands::Args;
using commands::Job;
using core::Expected;
using core::Json;

// The reply shape shared by the on/off switches: true gives {"enabled": true}.
Json enabled_response(bool enabled) { return Json{{"enabled", enabled}}; }

// The reply of a setter: `reply` once the save succeeded, else the save's error.
Expected<Json> saved_or_error(const Expected<void>& saved, Json reply) {
  // Both arguments are evaluated before this runs, in no fixed order, so `reply` must not depend
  // on the save having happened. A reply that must be read after the save is built in its own job,
  // as set_autostart does.
  if (!saved) return std::unexpected(saved.error());
  return reply;
}

// A command whose only work is one boolean setter.
void add_flag_setter(commands::CommandTable& table, std::string name, Expected<void> (*store)(bool)) {
  // `store` is a plain function pointer, so the handler can copy it and owns nothing that could
  // expire.
  table.add_task(std::move(name), [store](const Args& args, AppHandle&) -> Expected<Job> {
    auto enabled = args.boolean("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    // The boolean is copied into the job because `enabled` is a local of the handler and is gone
    // when the job runs.
    return Job([store, value = *enabled] { return saved_or_error(store(value), enabled_response(value)); });
  });
}

// Reads the settings again rather than reusing what a setter just wrote, so the reply shows the
// stored state. An error from here can follow a successful save, and that save stays in place.
Expected<Json> view_reply(const LaunchAtLogin& launch, const std::string& update_feed_url) {
  auto view = settings_view(launch, update_feed_url);
  if (!view) return std::unexpected(view.error());
  return core::to_json(*view);
}

// Arguments of set_output_directory. Leaving `path` empty is how the page asks for the default
// folder of `kind`.
struct OutputDirArgs {
  std::string kind;
  std::optional<std::string> path;
  static constexpr auto fields() {
    return std::tuple{core::field("kind", &OutputDirArgs::kind), core::field("path", &OutputDirArgs::path)};
  }
};

}  // namespace

// `desktop` is captured by reference and must outlive the table and its jobs; `launch` is shared,
// so handlers and jobs keep it alive themselves.
void register_commands(commands::CommandTable& table, platform::Desktop& desktop, std::shared_ptr<LaunchAtLogin> launch,
                       std::string update_feed_url, SwitchHooks hooks) {
  // One shared copy of the hooks serves several handlers, and the drag job also holds it, so it
  // lasts until that job has finished.
  auto shared_hooks = std::make_shared<SwitchHooks>(std::move(hooks));

  table.add_task("get_app_settings", [launch, update_feed_url](const Args&, AppHandle&) -> Expected<Job> {
    return Job([launch, update_feed_url] { return view_reply(*launch, update_feed_url); });
  });

  table.add_task("get_wedge_orders", [](const Args&, AppHandle&) -> Expected<Job> {
    // An unreadable settings file gives the default orders here, not an error, because
    // load_settings falls back to the defaults.
    return Job([]() -> Expected<Json> { return core::encode_value(load_settings().wedge_orders); });
  });

  // Not an add_flag_setter command: the argument is named "reviewed" and the reply is the bare
  // boolean, not an object.
  table.add_task("set_setup_reviewed", [](const Args& args, AppHandle&) -> Expected<Job> {
    auto reviewed = args.boolean("reviewed");
    if (!reviewed) return std::unexpected(reviewed.error());
    return Job([value = *reviewed] { return saved_or_error(store_setup_reviewed(value), Json(value)); });
  });

  add_flag_setter(table, "set_update_check_enabled", store_update_check_enabled);
  add_flag_setter(table, "set_auto_reveal", store_auto_reveal);

  table.add_task("set_drag_enabled", [shared_hooks](const Args& args, AppHandle& app) -> Expected<Job> {
    auto enabled = args.boolean("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    // Hooks are optional; calling an empty std::function would throw, hence the test before each
    // call.
    if (shared_hooks->drag_enabled_changed) shared_hooks->drag_enabled_changed(*enabled);
    // `app` is held by reference, so the handle must still exist when the job runs.
    return Job([shared_hooks, &app, value = *enabled]() -> Expected<Json> {
      if (auto saved = store_drag_enabled(value); !saved) return std::unexpected(saved.error());
      // Reached only after a successful save. With enabled=false and a failing save,
      // drag_enabled_changed(false) has already run but this hook does not.
      if (!value && shared_hooks->drag_switched_off) shared_hooks->drag_switched_off(app.shell());
      return enabled_response(value);
    });
  });

  table.add_task("set_share_enabled", [shared_hooks](const Args& args, AppHandle&) -> Expected<Job> {
    auto enabled = args.boolean("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    if (shared_hooks->share_enabled_changed) shared_hooks->share_enabled_changed(*enabled);
    return Job([value = *enabled] { return saved_or_error(store_share_enabled(value), enabled_response(value)); });
  });

  table.add_task("set_autostart", [launch](const Args& args, AppHandle&) -> Expected<Job> {
    auto enabled = args.boolean("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    return Job([launch, value = *enabled]() -> Expected<Json> {
      if (auto saved = store_autostart(*launch, value); !saved) return std::unexpected(saved.error());
      // registered() is asked after the change, so "autostart" reports what is really in place,
      // while "state" repeats the request: {"state": {"enabled": true}, "autostart": true}.
      return Json{{"state", enabled_response(value)}, {"autostart", launch->registered()}};
    });
  });

  table.add_task("set_language", [shared_hooks](const Args& args, AppHandle& app) -> Expected<Job> {
    auto language = args.string("language");
    if (!language) return std::unexpected(language.error());
    // Trims and lowercases, so " ZH " is accepted as "zh"; that normalized code is what gets
    // stored and returned.
    auto code = parse_language(*language);
    if (!code) return core::fail("Unknown language.");
    // Must come before the hook, so that ui_language() already gives the new code while the hook
    // refreshes the interface.
    set_ui_language(*code);
    if (shared_hooks->language_changed) {
      if (auto refreshed = shared_hooks->language_changed(app.shell()); !refreshed) {
        return std::unexpected(refreshed.error());
      }
    }
    return Job([code = *code] { return saved_or_error(store_language(code), Json(code)); });
  });

  table.add_task("set_file_output_mode", [launch, update_feed_url](const Args& args, AppHandle&) -> Expected<Job> {
    auto mode = args.required("mode", decode_file_output_mode);
    if (!mode) return std::unexpected(mode.error());
    return Job([launch, update_feed_url, mode = *mode]() -> Expected<Json> {
      if (auto saved = store_file_output_mode(mode); !saved) return std::unexpected(saved.error());
      // The mode decides which files folder is in effect, so the whole view is returned, not just
      // the mode.
      return view_reply(*launch, update_feed_url);
    });
  });

  table.add_task("set_output_directory", [launch, update_feed_url](const Args& args, AppHandle&) -> Expected<Job> {
    auto request = args.record<OutputDirArgs>();
    if (!request) return std::unexpected(request.error());
    return Job([launch, update_feed_url, request = std::move(*request)]() -> Expected<Json> {
      // Runs before the store, so a folder that cannot be created never reaches the settings. A
      // missing or blank path comes back as none, which clears the configured folder.
      auto folder = validate_output_path(request.path);
      if (!folder) return std::unexpected(folder.error());
      if (auto saved = store_output_dir(request.kind, *folder); !saved) return std::unexpected(saved.error());
      return view_reply(*launch, update_feed_url);
    });
  });

  table.add_task("check_output_access", [](const Args&, AppHandle&) -> Expected<Job> {
    return Job([]() -> Expected<Json> {
      // A folder that cannot be resolved fails the whole command; one that exists but cannot be
      // written only gives a row with ok=false.
      auto rows = output_access_report();
      if (!rows) return std::unexpected(rows.error());
      Json out = Json::array();
      for (const OutputAccess& row : *rows) out.push_back(core::to_json(row));
      return out;
    });
  });

  table.add_task("reveal_output_directory", [&desktop](const Args& args, AppHandle&) -> Expected<Job> {
    auto kind = args.string("kind");
    if (!kind) return std::unexpected(kind.error());
    return Job([&desktop, kind = *kind]() -> Expected<Json> {
      // Also creates the folder, so there is something to show even before the first output was
      // written.
      auto folder = effective_output_dir(kind, load_settings());
      if (!folder) return std::unexpected(folder.error());
      if (auto shown = platform::reveal_in_folder(desktop, folder->string()); !shown) {
        return std::unexpected(shown.error());
      }
      return Json(nullptr);
    });
  });

  table.add_task("open_files_permission_settings", [](const Args&, AppHandle&) -> Expected<Job> {
    return Job([]() -> Expected<Json> { return core::fail("Files and Folders settings are macOS-specific."); });
  });
}

}  // namespace settings
