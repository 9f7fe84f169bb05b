/*
 * Puts three hotkey commands into the command table. The two status commands share status_command,
 * which runs the given work in a job and turns the resulting status into JSON; the third answers 0
 * without doing anything. The commands keep references to the hotkey state, so the state must
 * outlive them.
 */
#include "hotkeys/commands.hpp"

namespace hotkeys {

namespace {

using commands::AppHandle;
using commands::Args;
using commands::Command;
using commands::Job;
using core::Expected;
using core::Json;

Command status_command(HotkeyState& state, std::function<HotkeyStatus(HotkeyState&)> work) {
  Command command;
  command.prepare = [&state, work](const Args&, AppHandle&) -> Expected<Job> {
    return Job([&state, work]() -> Expected<Json> { return core::to_json(work(state)); });
  };
  // Reads the stored flags without touching the shortcut service, so it can answer even after the
  // work itself failed.
  command.failed_job_reply = [&state](AppHandle&) { return core::to_json(current_hotkey_status(state)); };
  return command;
}

}  // namespace

void register_commands(commands::CommandTable& table, HotkeyState& state) {
  table.add("hotkey_status",
            status_command(state, [](HotkeyState& hotkeys) { return current_hotkey_status(hotkeys); }));
  table.add("reclaim_hotkeys", status_command(state, [](HotkeyState& hotkeys) { return reclaim_hotkeys(hotkeys); }));

  // Another copy never runs beside this one (the single-instance channel hands it over), so there
  // is no one to ask.
  Command quit_others;
  quit_others.prepare = [](const Args&, AppHandle&) -> Expected<Job> {
    return Job([]() -> Expected<Json> { return Json(std::uint64_t{0}); });
  };
  quit_others.failed_job_reply = [](AppHandle&) { return Json(std::uint64_t{0}); };
  table.add("quit_other_instances", std::move(quit_others));
}

}  // namespace hotkeys
