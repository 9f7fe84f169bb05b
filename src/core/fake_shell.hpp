#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/shell.hpp"

namespace core {

// A shell without windows on screen: it keeps the windows' visibility, records every call and
// every event, and runs main-thread work at once on the caller's thread.
class FakeShell : public Shell {
 public:
  struct Event {
    std::string name;
    std::string payload;
  };

  // The six windows of the program ("main" visible, the others hidden) and one monitor of
  // 1920x1080 at scale 1.
  FakeShell();
  FakeShell(std::vector<std::pair<std::string, bool>> windows, std::vector<Monitor> monitors);

  void emit(std::string_view event, std::string payload_json) override;
  void run_on_main(std::function<void()> task) override;
  bool has_window(std::string_view label) const override;
  bool is_visible(std::string_view label) const override;
  void show_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  void focus_window(std::string_view label) override;
  std::vector<Monitor> monitors() const override;

  // Called for each event as it is emitted, under the shell's lock so that events keep their order.
  void on_emit(std::function<void(const Event&)> listener);

  std::vector<Event> events() const;
  std::vector<std::string> calls() const;

 private:
  void record(std::string call);

  mutable std::mutex m_mutex;
  std::map<std::string, bool, std::less<>> m_windows;
  std::vector<Monitor> m_monitors;
  std::vector<Event> m_events;
  std::vector<std::string> m_calls;
  std::function<void(const Event&)> m_listener;
};

}  // namespace core
