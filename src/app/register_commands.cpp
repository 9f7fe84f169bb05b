/*
 * Fills the command table that turns a page's call into work of one area. The areas get references
 * to parts of the shared states, so several of them act on the same history, capture and editor
 * data, and the states must outlive the table. `desktop` and `screen_grab` are dereferenced here
 * and must be set beforehand. Settings also get hooks through which a changed switch reaches the
 * ring, the sharing and the tray.
 */
#include "app/register_commands.hpp"

#include "actions/editor_commands.hpp"
#include "actions/file_action_job.hpp"
#include "app/shell_commands.hpp"
#include "capture/commands.hpp"
#include "editor/commands.hpp"
#include "files/commands.hpp"
#include "files/inspection.hpp"
#include "history/commands.hpp"
#include "hotkeys/commands.hpp"
#include "pdf/commands.hpp"
#include "pins/commands.hpp"
#include "recording/commands.hpp"
#include "ring/commands.hpp"
#include "runtime/commands.hpp"
#include "settings/commands.hpp"
#include "share/commands.hpp"
#include "update/commands.hpp"
#include "update/feed_url.hpp"

namespace app {

void register_all_commands(commands::CommandTable& table, AreaStates& states) {
  register_shell_commands(table);
  files::register_commands(table, *states.desktop);
  actions::register_editor_commands(table, states.history);
  pdf::register_commands(table);
  actions::register_file_action_command(table, *states.desktop, states.history);
  runtime::register_commands(table);
  // The hooks carry a changed setting to the running areas; setup_app loads the same two flags at
  // start-up. The language hook returns the refresh result, so a tray failure gets back to the
  // settings code.
  settings::register_commands(
      table, *states.desktop, states.launch_at_login, update::update_feed_url(),
      settings::SwitchHooks{
          .drag_enabled_changed = [&states](bool enabled) { states.ring.drag_enabled.store(enabled); },
          .drag_switched_off = [&states](core::Shell& shell) { ring::hide_ring(shell, states.ring); },
          .share_enabled_changed = [&states](bool enabled) { states.share.enabled.store(enabled); },
          .language_changed = [&states](core::Shell& shell) { return refresh_tray_menu(shell, states.tray); },
      });
  history::register_commands(table, states.history);
  share::register_commands(table, states.share);
  // `exit_app` is tested when the callback runs, not here, so it may also be set after the
  // registration.
  update::register_commands(table, states.update, [&states] {
    if (states.exit_app) states.exit_app();
  });
  capture::register_commands(table, capture::CaptureServices{.state = states.capture,
                                                             .editor = states.editor,
                                                             .history = states.history,
                                                             .grab = *states.screen_grab,
                                                             .timings = {}});
  editor::register_commands(table, states.editor);
  pins::register_commands(table, states.pins);
  ring::register_commands(table, states.ring, files::describe_files);
  recording::register_commands(table, recording::RecordingServices{.state = states.recording,
                                                                   .capture = states.capture,
                                                                   .editor = states.editor,
                                                                   .history = states.history,
                                                                   .timings = {}});
  hotkeys::register_commands(table, states.hotkeys);
}

}  // namespace app
