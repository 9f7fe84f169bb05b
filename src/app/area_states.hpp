#pragma once

#include <functional>
#include <memory>

#include "app/tray_menu.hpp"
#include "capture/capture_state.hpp"
#include "editor/editor_state.hpp"
#include "history/history_store.hpp"
#include "hotkeys/hotkeys.hpp"
#include "pins/pin_state.hpp"
#include "platform/desktop.hpp"
#include "platform/screen_grab.hpp"
#include "recording/recording_state.hpp"
#include "ring/ring_state.hpp"
#include "settings/launch_at_login.hpp"
#include "share/share_state.hpp"
#include "update/update_state.hpp"

namespace app {

// Every area's state object, made once at start and handed to the areas that need it. Each area
// owns its type; only the program's assembly knows them all. The desktop layer, the screen grab
// and the launch-at-login entry are passed in: the program gives the real ones, a test its own.
struct AreaStates {
  AreaStates(std::shared_ptr<platform::Desktop> desktop_layer, std::shared_ptr<platform::ScreenGrab> grab,
             std::shared_ptr<settings::LaunchAtLogin> launch)
      : desktop(std::move(desktop_layer)), screen_grab(std::move(grab)), launch_at_login(std::move(launch)) {}

  ring::RingState ring;
  capture::CaptureState capture;
  editor::EditorState editor;
  pins::PinState pins;
  recording::RecordingState recording;
  share::ShareState share;
  history::HistoryState history;
  update::UpdateState update;
  hotkeys::HotkeyState hotkeys;
  TrayState tray;
  std::shared_ptr<platform::Desktop> desktop;
  std::shared_ptr<platform::ScreenGrab> screen_grab;
  std::shared_ptr<settings::LaunchAtLogin> launch_at_login;
  // Ends the program normally, from any thread; set by the interactive program alone.
  std::function<void()> exit_app;
};

// The real ones: GIO's desktop handlers, the X11 screen grab and the XDG autostart entry.
AreaStates make_area_states();

}  // namespace app
