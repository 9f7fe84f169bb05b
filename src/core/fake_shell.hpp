#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/shell.hpp"

namespace core {

// A shell without windows on screen: it keeps each window's visibility, title, position and size,
// records every call and every event, and runs main-thread work at once on the caller's thread.
class FakeShell : public Shell {
 public:
  struct Event {
    std::string name;
    std::string payload;
    // Empty for an event to every window.
    std::string target;
  };

  // The six windows of the program ("main" visible, the others hidden) and one monitor of
  // 1920x1080 at scale 1.
  FakeShell();
  FakeShell(std::vector<std::pair<std::string, bool>> windows, std::vector<Monitor> monitors);

  void emit(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  void run_on_main(std::function<void()> task) override;
  bool has_window(std::string_view label) const override;
  bool is_visible(std::string_view label) const override;
  Expected<void> show_window(std::string_view label) override;
  Expected<void> hide_window(std::string_view label) override;
  Expected<void> focus_window(std::string_view label) override;
  Expected<void> unminimize_window(std::string_view label) override;
  void focus_page(std::string_view label) override;
  void wait_until_off_screen(const std::vector<std::string>& labels) override;
  void cover_window(std::string_view label, const WindowCover& cover) override;
  Expected<void> close_window(std::string_view label) override;
  Expected<std::string> window_title(std::string_view label) const override;
  Expected<void> set_window_title(std::string_view label, std::string title) override;
  Expected<Point> outer_position(std::string_view label) const override;
  Expected<Size> outer_size(std::string_view label) const override;
  Expected<double> scale_factor(std::string_view label) const override;
  Expected<void> set_position(std::string_view label, Point position, Units units) override;
  Expected<void> set_size(std::string_view label, Size size, Units units) override;
  Expected<void> create_window(const WindowSpec& spec) override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;
  Expected<Point> cursor_position() const override;
  Expected<void> write_clipboard_text(std::string text) override;
  Expected<void> write_clipboard_image(const std::filesystem::path& path) override;

  // Called for each event as it is emitted, under the shell's lock so that events keep their order.
  void on_emit(std::function<void(const Event&)> listener);

  // From now on every call of `operation` ("show", "hide", "focus", "unminimize", "close",
  // "title", "position", "size", "create", "cursor", "clipboard") fails with `error`.
  void fail_operation(std::string operation, std::string error);
  void set_cursor(Point physical);

  std::vector<Event> events() const;
  // "show main", "position pin 10,20 physical", "clipboard-text hello", ...
  std::vector<std::string> calls() const;
  // The clipboard's last text, or the path of its last image.
  std::string clipboard() const;

 private:
  struct Window {
    bool visible = false;
    std::string title;
    Point position;  // physical
    Size size;       // physical
  };

  // Under the lock: the failure set for `operation`, else the window, else the not-found error.
  Expected<Window*> find(std::string_view operation, std::string_view label);
  void record(std::string call);

  mutable std::mutex m_mutex;
  std::map<std::string, Window, std::less<>> m_windows;
  std::vector<Monitor> m_monitors;
  Point m_cursor;
  std::map<std::string, std::string, std::less<>> m_failures;
  std::vector<Event> m_events;
  std::vector<std::string> m_calls;
  std::string m_clipboard;
  std::function<void(const Event&)> m_listener;
};

}  // namespace core
