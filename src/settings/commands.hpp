#pragma once

#include <functional>
#include <memory>
#include <string>

#include "commands/command_table.hpp"
#include "core/shell.hpp"
#include "settings/launch_at_login.hpp"

namespace platform {
class Desktop;
}

namespace settings {

// What the running program does when a switch changes, beyond saving it.
struct SwitchHooks {
  // At once, and it stays changed when the save fails.
  std::function<void(bool enabled)> drag_enabled_changed;
  // After the ring was switched off and the setting saved.
  std::function<void(core::Shell& shell)> drag_switched_off;
  // At once, and it stays changed when the save fails.
  std::function<void(bool enabled)> share_enabled_changed;
  // Right after the UI language switched; its error is the reply, and the language is not stored.
  std::function<core::Expected<void>(core::Shell& shell)> language_changed;
};

// The settings sheet's commands: one per setting, the settings view (which shows
// `update_feed_url`), the wedge orders, the write check of the output folders and the reveal of
// one of them.
void register_commands(commands::CommandTable& table, platform::Desktop& desktop, std::shared_ptr<LaunchAtLogin> launch,
                       std::string update_feed_url, SwitchHooks hooks);

}  // namespace settings
