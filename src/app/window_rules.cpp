/*
 * Decides what a close request does to a window, and gives other code small helpers to show the
 * home window and report errors. handle_window_event first deals with a destroyed share notice,
 * then asks hides_on_close; a result of true refuses the close.
 */
#include "app/window_rules.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "capture/capture_session.hpp"
#include "core/window_labels.hpp"
#include "share/share_state.hpp"

namespace app {

namespace {

bool hides_on_close(std::string_view label) {
  constexpr std::array<std::string_view, 6> kept = {core::windows::main,    core::windows::radial,
                                                    core::windows::pin,     core::windows::editor,
                                                    core::windows::capture, core::windows::recorder};
  for (auto name : kept) {
    if (label == name) return true;
  }
  return false;
}

}  // namespace

// The prefix alone is enough: "share-7" and "share-" match, "share" does not.
bool is_share_notice_label(std::string_view label) { return label.size() >= 6 && label.starts_with("share-"); }

bool handle_window_event(commands::AppHandle& app, share::ShareState& share, capture::CaptureState& capture,
                         std::string_view label, core::WindowEvent event) {
  // A notice closed without an answer declines its offer.
  if (event == core::WindowEvent::destroyed && is_share_notice_label(label)) {
    (void)share::decline_offers_of_window(share, std::string(label));
  }
  // A destroyed event also leaves here with false; only a close request of a kept window goes on.
  if (event != core::WindowEvent::close_requested || !hides_on_close(label)) return false;
  if (label == core::windows::capture) {
    // Closing the overlay gives up the capture, as its cancel does.
    capture::end_capture_session(app.shell(), capture, true);
  } else {
    (void)app.shell().hide_window(label);
  }
  return true;
}

void focus_window_page(commands::AppHandle& app, std::string_view label) { app.shell().focus_page(label); }

void show_main_window(commands::AppHandle& app) {
  core::Shell& shell = app.shell();
  if (!shell.has_window(core::windows::main)) return;
  (void)shell.show_window(core::windows::main);
  (void)shell.unminimize_window(core::windows::main);
  (void)shell.focus_window(core::windows::main);
}

void emit_app_error(commands::AppHandle& app, std::string_view message) {
  // Message and line break are joined and written with one fwrite, so that another thread's output
  // to stderr cannot fall between them. The length is passed because a string_view need not end in
  // a null.
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  (void)core::emit(app.shell(), "app://error", core::Json(std::string(message)));
}

}  // namespace app
