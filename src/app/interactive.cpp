/*
 * Runs the windowed program from launch to exit. run_interactive offers the launch to a running
 * copy and ends if it was taken; otherwise it builds the context, the shell, the shared area
 * states and the command table, then connects them through the shell's hooks. Page calls go from a
 * hook to the table, and setup_app runs in on_ready. The hooks hold references to locals of
 * run_interactive, which therefore must outlive the event loop; after the loop the function ends
 * in _Exit and never unwinds them.
 */
#include "app/interactive.hpp"

#include <pthread.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>

#include "app/capture_triggers.hpp"
#include "app/register_commands.hpp"
#include "app/setup.hpp"
#include "app/tray_image.hpp"
#include "app/tray_menu.hpp"
#include "app/window_rules.hpp"
#include "commands/app_handle.hpp"
#include "commands/command_table.hpp"
#include "config/app_context.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/task_runtime.hpp"
#include "hotkeys/hotkeys.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/tray_icon.hpp"
#include "platform/x11_input_probe.hpp"
#include "recording/recorder.hpp"
#include "ring/gesture_watcher.hpp"
#include "settings/ui_language.hpp"
#include "share/commands.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/single_instance.hpp"
#include "update/commands.hpp"

namespace app {

namespace {

// Stack size in bytes for the context thread: 8 * 1024 * 1024 = 8388608. The message logged when
// the thread cannot start names this size in words, so change both together.
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Passed by pointer to the context thread. It lives on the starter's stack, which works only
// because the starter joins before it reads or leaves. An empty `context` after the join means the
// build failed.
struct ContextJob {
  config::PageTable page_files;
  std::optional<config::AppContext> context;
};

// Thread entry with the signature pthread_create asks for. An exception that left it would end the
// process through std::terminate, so both handlers log and leave `context` empty; the joining side
// decides what follows.
void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = config::build_app_context(std::move(job->page_files));
  } catch (const std::exception& failure) {
    core::log("creating the generated application context failed: {}", failure.what());
  } catch (...) {
    core::log_line("creating the generated application context failed");
  }
  return nullptr;
}

// The configuration is built on a short-lived thread with a large stack, and joined.
config::AppContext build_context_on_own_thread() {
  ContextJob job{config::embedded_page_table(), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  // pthread_create returns its error number and does not report through errno, so the text below
  // is made from `started`.
  int started = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    core::log("unable to create thread with 8MiB stack: {}", core::os_error_text(started));
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!job.context) std::exit(101);
  return std::move(*job.context);
}

// Describes this launch for claim_instance: the arguments without the program name, the working
// folder and the desktop's startup id if one is set. An unreadable working folder gives an empty
// `cwd`, not an error.
shell::Launch this_launch(int argc, char** argv) {
  shell::Launch launch;
  for (int i = 1; i < argc; ++i) launch.args.emplace_back(argv[i]);
  std::error_code ignored;
  launch.cwd = std::filesystem::current_path(ignored).string();
  if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) launch.startup_id = id;
  return launch;
}

// Makes the icon with a menu in the current UI language, which setup_app must have set before. The
// click handler keeps `app` by reference and owns its copy of the actions.
core::Expected<void> create_tray(commands::AppHandle& app, TrayState& tray, TrayActions actions) {
  std::optional<UpdateOffer> offer = tray.update_offer ? tray.update_offer() : std::nullopt;
  auto icon = platform::create_appindicator_tray(platform::TraySpec{
      .id = kTrayId,
      .tooltip = kTrayTooltip,
      .png = tray_image_png(),
      .menu = build_tray_menu(settings::ui_language(), offer),
      .on_item = [&app,
                  actions = std::move(actions)](const std::string& id) { handle_tray_menu_event(app, actions, id); },
  });
  if (!icon) return std::unexpected(icon.error());
  // The lock covers only the hand-over of the finished icon, since refresh_tray_menu may look at
  // `icon` from another thread.
  std::lock_guard lock(tray.mutex);
  tray.icon = std::move(*icon);
  return {};
}

bool webdriver_requested() {
  const char* value = std::getenv("KELTO_WEBDRIVER");
  return value && std::string_view(value) == "1";
}

// How long a hidden pin or editor keeps its page: KELTO_PAGE_RELEASE_SECONDS (whole seconds, at
// least 1), else half a minute.
unsigned page_release_seconds() {
  const char* value = std::getenv("KELTO_PAGE_RELEASE_SECONDS");
  unsigned seconds = 0;
  std::string_view text = value ? value : "";
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text must be a number of at least 1: "45" gives 45. "45s" stops before the end, "0"
  // fails the last test and a value too large for unsigned sets `error`, so these three give 30.
  bool valid = !text.empty() && error == std::errc() && end == text.data() + text.size() && seconds > 0;
  return valid ? seconds : 30;
}

// The watcher reads the pointer on a display connection of its own; GTK tells it the drag
// threshold and which windows are ours.
void start_ring_watcher(shell::GtkShell& gtk, ring::RingState& ring) {
  auto probe = platform::open_x11_input_probe(platform::X11ProbeSources{
      .drag_threshold = [&gtk] { return gtk.drag_threshold(); },
      .own_windows = [&gtk] { return gtk.own_x11_windows(); },
  });
  if (!probe) {
    core::log("kelto: the drag ring cannot watch the pointer: {}", probe.error().message);
    return;
  }
  ring::spawn_ring_watcher(gtk, ring, std::move(*probe));
}

}  // namespace

int run_interactive(int argc, char** argv) {
  // A later launch hands its arguments to the running copy, which shows its home window.
  std::optional<shell::InstanceServer> server;
  auto folder = shell::instance_folder();
  // Both branches give the same type, so a missing folder and a failed claim end in one log line
  // below, and the program then starts without `server`.
  auto claimed =
      folder ? shell::claim_instance(*folder, this_launch(argc, argv))
             : core::Expected<std::variant<shell::InstanceServer, shell::Forwarded>>(std::unexpected(folder.error()));
  // Leaving here, before the context and the shell are built, spares a forwarded launch that work.
  if (claimed && std::holds_alternative<shell::Forwarded>(*claimed)) return 0;
  if (claimed) {
    server.emplace(std::move(std::get<shell::InstanceServer>(*claimed)));
  } else {
    core::log("kelto: starting without the single-instance check: {}", claimed.error().message);
  }

  config::AppContext context = build_context_on_own_thread();
  auto built = shell::GtkShell::create(
      std::move(context),
      shell::ShellOptions{.webdriver = webdriver_requested(), .page_release_seconds = page_release_seconds()});
  if (!built) {
    core::log("error while building Kelto: {}", built.error().message);
    return 101;
  }
  shell::GtkShell& gtk = **built;

  core::TaskRuntime runtime;
  commands::AppHandle app(gtk, runtime);
  AreaStates states = make_area_states();
  states.exit_app = [&gtk] { gtk.request_exit(0); };
  // Asked each time the menu is built, so the menu shows the update status of that moment; no
  // status gives no update item.
  states.tray.update_offer = [&states]() -> std::optional<UpdateOffer> {
    auto status = states.update.status();
    if (!status) return std::nullopt;
    return UpdateOffer{status->state, status->available_version};
  };
  hotkeys::CaptureTriggers triggers = capture_triggers(app, states);
  // The shortcut service exists, with its handler, before anything registers with it.
  auto shortcuts = platform::open_x11_global_shortcuts(
      [triggers](const platform::Shortcut& shortcut, platform::KeyState state) {
        hotkeys::on_global_shortcut(triggers, shortcut, state);
      },
      [&gtk](std::function<void()> task) { gtk.run_on_main(std::move(task)); });
  // Without the shortcut service the program still starts; the failure is only logged.
  if (shortcuts) {
    states.hotkeys.shortcuts = std::move(*shortcuts);
  } else {
    core::log("kelto: {}", shortcuts.error().message);
  }
  commands::CommandTable table;
  register_all_commands(table, states);
  // Runs until the process ends.
  std::unique_ptr<share::ShareService> share_service;

  gtk.set_hooks(shell::ShellHooks{
      .on_command =
          [&table, &app](shell::PageCall call) {
            return commands::dispatch_command(
                table, app, commands::CommandCall{std::move(call.name), std::move(call.args), std::move(call.reply)});
          },
      .on_window_event =
          [&app, &states](std::string_view label, core::WindowEvent event) {
            return handle_window_event(app, states.share, states.capture, label, event);
          },
      .on_ready = [&gtk, &app, &states, &share_service, triggers]() -> core::Expected<void> {
        // setup_app sets the order in which these steps run. The order written here must match the
        // declaration in SetupSteps, because designated initializers require it.
        return setup_app(
            gtk, states, *states.launch_at_login,
            SetupSteps{
                .acquire_instance_lock = [&states] { states.hotkeys.instance_lock.acquire(); },
                .restore_update_notice = [&gtk, &states] { update::restore_update_notice(gtk, states.update); },
                .create_tray =
                    [&app, &gtk, &states, triggers] {
                      return create_tray(app, states.tray, TrayActions{.triggers = triggers, .quit = states.exit_app});
                    },
                .register_hotkeys = [&states] { hotkeys::register_hotkeys(states.hotkeys); },
                .start_ring_watcher = [&gtk, &states] { start_ring_watcher(gtk, states.ring); },
                .start_share_service =
                    [&gtk, &states, &share_service] {
                      share_service =
                          share::start_app_share_service(gtk, states.share, states.history, *states.desktop);
                    },
                .start_daily_update_check =
                    [&gtk, &app, &states] {
                      update::start_daily_update_check(app, states.update, [&gtk, &states] {
                        // The daily check has no one to tell of a failed refresh.
                        (void)refresh_tray_menu(gtk, states.tray);
                      });
                    },
            });
      },
      .on_run_event = {},
      .on_second_instance = [&app](shell::Launch) { show_main_window(app); },
  });
  // Listening starts after set_hooks, so on_second_instance is in place when a launch arrives.
  // Without `server`, later launches cannot reach this copy.
  if (server) gtk.listen_for_launches(std::move(*server));

  int code = gtk.run();
  // A recording running at exit is stopped, so that ffmpeg does not outlive the program.
  recording::abort_recording(states.recording);
  // Windows, threads and the rest end with the process; nothing waits for background work.
  std::fflush(nullptr);
  // _Exit runs no destructors or exit handlers and need not flush the C streams, hence the fflush
  // before it.
  std::_Exit(code);
}

}  // namespace app
