#pragma once

#include <string_view>

#include "capture/capture_state.hpp"
#include "commands/app_handle.hpp"
#include "share/share_state.hpp"

namespace app {

// The window-event hook, on the main thread for every event of every window. A close request of
// "main", "radial", "pin", "editor" or "recorder" is refused and the window hidden instead, so its
// page keeps its state; one of "capture" cancels the capture, which hides the overlay. Every other
// window closes. The destruction of a share notice declines the offer it showed, if that is still
// pending. Returns true when the close is refused.
bool handle_window_event(commands::AppHandle& app, share::ShareState& share, capture::CaptureState& capture,
                         std::string_view label, core::WindowEvent event);

// Gives the keyboard focus to the page of the window with that label; nothing when there is none.
void focus_window_page(commands::AppHandle& app, std::string_view label);

// Shows, restores and focuses the home window; each request's failure is ignored.
void show_main_window(commands::AppHandle& app);

// Reports a failure of background work: a line on the standard error stream, and "app://error"
// with the message to every page.
void emit_app_error(commands::AppHandle& app, std::string_view message);

// A share notice's window: "share-" and an identifier.
bool is_share_notice_label(std::string_view label);

}  // namespace app
