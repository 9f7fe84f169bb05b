#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace core {

// One monitor, in physical pixels, with its scale factor.
struct Monitor {
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale = 1.0;
};

// What the back end needs of the windowing shell. The GTK shell is the real one; the fake records
// calls for the tests and the command harness. Every member may be called from any thread: the
// shell itself moves window work onto its main thread.
class Shell {
 public:
  virtual ~Shell() = default;

  // Delivers an event with its compact JSON payload to the page of every window.
  virtual void emit(std::string_view event, std::string payload_json) = 0;

  // Runs `task` on the main thread, after the current event.
  virtual void run_on_main(std::function<void()> task) = 0;

  virtual bool has_window(std::string_view label) const = 0;
  virtual bool is_visible(std::string_view label) const = 0;
  virtual void show_window(std::string_view label) = 0;
  virtual void hide_window(std::string_view label) = 0;
  virtual void focus_window(std::string_view label) = 0;

  virtual std::vector<Monitor> monitors() const = 0;
};

// Sends `payload` as an event to every window.
inline void emit(Shell& shell, std::string_view event, const Json& payload) {
  shell.emit(event, to_compact(payload));
}

}  // namespace core
