#include "core/fake_shell.hpp"

namespace core {

FakeShell::FakeShell()
    : FakeShell({{"main", true},
                 {"radial", false},
                 {"capture", false},
                 {"recorder", false},
                 {"pin", false},
                 {"editor", false}},
                {Monitor{"fake-0", 0, 0, 1920, 1080, 1.0}}) {}

FakeShell::FakeShell(std::vector<std::pair<std::string, bool>> windows, std::vector<Monitor> monitors)
    : m_monitors(std::move(monitors)) {
  for (auto& [label, visible] : windows) m_windows.emplace(label, visible);
}

void FakeShell::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(m_mutex);
  m_events.push_back(Event{std::string(event), std::move(payload_json)});
  if (m_listener) m_listener(m_events.back());
}

void FakeShell::run_on_main(std::function<void()> task) { task(); }

bool FakeShell::has_window(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  return m_windows.find(label) != m_windows.end();
}

bool FakeShell::is_visible(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  auto it = m_windows.find(label);
  return it != m_windows.end() && it->second;
}

void FakeShell::show_window(std::string_view label) {
  std::lock_guard lock(m_mutex);
  if (auto it = m_windows.find(label); it != m_windows.end()) it->second = true;
  m_calls.push_back("show " + std::string(label));
}

void FakeShell::hide_window(std::string_view label) {
  std::lock_guard lock(m_mutex);
  if (auto it = m_windows.find(label); it != m_windows.end()) it->second = false;
  m_calls.push_back("hide " + std::string(label));
}

void FakeShell::focus_window(std::string_view label) { record("focus " + std::string(label)); }

std::vector<Monitor> FakeShell::monitors() const {
  std::lock_guard lock(m_mutex);
  return m_monitors;
}

void FakeShell::on_emit(std::function<void(const Event&)> listener) {
  std::lock_guard lock(m_mutex);
  m_listener = std::move(listener);
}

std::vector<FakeShell::Event> FakeShell::events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

std::vector<std::string> FakeShell::calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

void FakeShell::record(std::string call) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back(std::move(call));
}

}  // namespace core
