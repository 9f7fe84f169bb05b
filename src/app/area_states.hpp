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
#include "share/share_state.hpp"
#include "update/update_state.hpp"

namespace app {

// Every area's state object, made once at start and handed to the areas that need it. Each area
// owns its type; only the program's assembly knows them all.
struct AreaStates {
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
  std::shared_ptr<platform::Desktop> desktop = platform::make_gio_desktop();
  // Ends the program normally, from any thread; set by the interactive program alone.
  std::function<void()> exit_app;
  std::shared_ptr<platform::ScreenGrab> screen_grab = platform::make_x11_screen_grab();
};

}  // namespace app
