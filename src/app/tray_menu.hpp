#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "commands/app_handle.hpp"
#include "hotkeys/hotkeys.hpp"
#include "platform/tray_icon.hpp"

namespace app {

// What the tray needs of the update status.
struct UpdateOffer {
  std::string state;  // "available" and "ready" show the update item
  std::string available_version;
};

// The tray icon once set-up has made it, and where the menu reads the update status from.
struct TrayState {
  std::mutex mutex;
  std::unique_ptr<platform::TrayIcon> icon;
  // None while no update status is known.
  std::function<std::optional<UpdateOffer>()> update_offer;
};

inline constexpr const char* kTrayId = "kelto";
inline constexpr const char* kTrayTooltip = "Kelto";

// The update item's label in `language` ("zh", anything else English), or none when the status
// offers no update.
std::optional<std::string> update_menu_label(std::string_view language, const std::optional<UpdateOffer>& offer);

// The tray menu in `language`: Chinese only for exactly "zh", English for any other text.
platform::TrayMenu build_tray_menu(std::string_view language, const std::optional<UpdateOffer>& offer);

// The menu rebuilt in the current UI language and put on the tray icon, from any thread. Success
// without a change while there is no icon yet.
core::Expected<void> refresh_tray_menu(core::Shell& shell, TrayState& tray);

// What the tray's items do beyond the shell's windows and events.
struct TrayActions {
  hotkeys::CaptureTriggers triggers;
  // The orderly exit with code 0.
  std::function<void()> quit;
};

// The action of a click on the item `id`; an unknown id does nothing.
void handle_tray_menu_event(commands::AppHandle& app, const TrayActions& actions, std::string_view id);

}  // namespace app
