/*
 * Plays the desktop shell in memory, with windows, monitors, a cursor and a clipboard guarded by
 * one mutex. An operation that changes a window first writes its line to the call log, then checks
 * for a planned failure and for the window, and only then changes state, so refused operations are
 * logged too. Positions and sizes are stored in physical pixels, converted with the first
 * monitor's scale. Events are kept in a list and passed to the listener as they arrive.
 */
#include "core/fake_shell.hpp"

#include <fmt/format.h>

#include "core/window_labels.hpp"

namespace core {

namespace {

std::string number(double value) { return fmt::format("{}", value); }

const char* units_name(Units units) { return units == Units::logical ? "logical" : "physical"; }

// Every start window, the home window the only one shown.
std::vector<std::pair<std::string, bool>> start_windows() {
  std::vector<std::pair<std::string, bool>> out;
  for (std::string_view label : windows::start_windows) out.emplace_back(label, label == windows::main);
  return out;
}

}  // namespace

// At scale 1.0 logical and physical units coincide; a caller that wants to see scaling passes its
// own monitors to the other constructor.
FakeShell::FakeShell() : FakeShell(start_windows(), {Monitor{"fake-0", 0, 0, 1920, 1080, 1.0}}) {}

FakeShell::FakeShell(std::vector<std::pair<std::string, bool>> windows, std::vector<Monitor> monitors)
    : m_monitors(std::move(monitors)) {
  for (auto& [label, visible] : windows) m_windows.emplace(label, Window{.visible = visible, .title = "Kelto"});
}

void FakeShell::emit(std::string_view event, std::string payload_json) { emit_to("", event, std::move(payload_json)); }

void FakeShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  std::lock_guard lock(m_mutex);
  m_events.push_back(Event{std::string(event), std::move(payload_json), std::string(label)});
  // The listener runs with the lock held, so calling back into the shell would take the mutex
  // again on the same thread. It gets a reference into m_events and must copy what it wants to
  // keep.
  if (m_listener) m_listener(m_events.back());
}

// Runs the task on the calling thread before returning. The lock is not held, so the task may use
// the other methods.
void FakeShell::run_on_main(std::function<void()> task) { task(); }

bool FakeShell::has_window(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  return m_windows.find(label) != m_windows.end();
}

bool FakeShell::is_visible(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  auto it = m_windows.find(label);
  return it != m_windows.end() && it->second.visible;
}

// The caller must hold m_mutex, and the pointer is good only until the window is erased. A planned
// failure comes before the lookup: with "show" set to fail, even an unknown label gets the planned
// text.
Expected<FakeShell::Window*> FakeShell::find(std::string_view operation, std::string_view label) {
  if (auto failure = m_failures.find(operation); failure != m_failures.end()) return fail(failure->second);
  auto it = m_windows.find(label);
  if (it == m_windows.end()) return fail(window_not_found(label));
  return &it->second;
}

Expected<void> FakeShell::show_window(std::string_view label) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back("show " + std::string(label));
  auto window = find("show", label);
  if (!window) return std::unexpected(window.error());
  (*window)->visible = true;
  return {};
}

Expected<void> FakeShell::hide_window(std::string_view label) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back("hide " + std::string(label));
  auto window = find("hide", label);
  if (!window) return std::unexpected(window.error());
  (*window)->visible = false;
  return {};
}

Expected<void> FakeShell::focus_window(std::string_view label) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back("focus " + std::string(label));
  auto window = find("focus", label);
  if (!window) return std::unexpected(window.error());
  // No focus is recorded; success means that the window exists and no failure was planned.
  return {};
}

Expected<void> FakeShell::unminimize_window(std::string_view label) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back("unminimize " + std::string(label));
  auto window = find("unminimize", label);
  if (!window) return std::unexpected(window.error());
  return {};
}

// The label is not looked up, so a call for a missing window is logged like any other.
void FakeShell::focus_page(std::string_view label) { record("focus-page " + std::string(label)); }

// Does not wait. The labels go into one log line: "wait-off-screen a b" for a and b.
void FakeShell::wait_until_off_screen(const std::vector<std::string>& labels) {
  std::string call = "wait-off-screen";
  for (const std::string& label : labels) call += " " + label;
  record(std::move(call));
}

void FakeShell::cover_window(std::string_view label, const WindowCover& cover) {
  record("cover " + std::string(label) + " " + std::to_string(cover.width) + "x" + std::to_string(cover.height));
}

Expected<void> FakeShell::close_window(std::string_view label) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back("close " + std::string(label));
  auto window = find("close", label);
  if (!window) return std::unexpected(window.error());
  // Erasing frees the label for a later create_window. `window` dangles from here on.
  m_windows.erase(m_windows.find(label));
  return {};
}

// This and the other const readers of a window search m_windows directly, so planned failures do
// not reach them; only a missing window makes them fail.
Expected<std::string> FakeShell::window_title(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  auto it = m_windows.find(label);
  if (it == m_windows.end()) return fail(window_not_found(label));
  return it->second.title;
}

Expected<void> FakeShell::set_window_title(std::string_view label, std::string title) {
  std::lock_guard lock(m_mutex);
  // The log line needs the title's text, so it is built before the move below.
  m_calls.push_back("title " + std::string(label) + " " + title);
  auto window = find("title", label);
  if (!window) return std::unexpected(window.error());
  (*window)->title = std::move(title);
  return {};
}

Expected<Point> FakeShell::outer_position(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  auto it = m_windows.find(label);
  if (it == m_windows.end()) return fail(window_not_found(label));
  return it->second.position;
}

Expected<Size> FakeShell::outer_size(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  auto it = m_windows.find(label);
  if (it == m_windows.end()) return fail(window_not_found(label));
  return it->second.size;
}

Expected<double> FakeShell::scale_factor(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  if (m_windows.find(label) == m_windows.end()) return fail(window_not_found(label));
  // The first monitor's scale counts for every window, wherever it is placed; without monitors it
  // is 1.0.
  return m_monitors.empty() ? 1.0 : m_monitors.front().scale;
}

Expected<void> FakeShell::set_position(std::string_view label, Point position, Units units) {
  std::lock_guard lock(m_mutex);
  // The log keeps the values as given, while the window stores the scaled ones: logical 10.5,20.5
  // at scale 2 is logged unchanged and stored as 21,41.
  m_calls.push_back(
      fmt::format("position {} {},{} {}", label, number(position.x), number(position.y), units_name(units)));
  auto window = find("position", label);
  if (!window) return std::unexpected(window.error());
  double scale = units == Units::logical && !m_monitors.empty() ? m_monitors.front().scale : 1.0;
  (*window)->position = Point{position.x * scale, position.y * scale};
  return {};
}

Expected<void> FakeShell::set_size(std::string_view label, Size size, Units units) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back(fmt::format("size {} {}x{} {}", label, number(size.width), number(size.height), units_name(units)));
  auto window = find("size", label);
  if (!window) return std::unexpected(window.error());
  // Physical sizes are multiplied by 1.0 and so kept as they come; outer_size then reports
  // physical pixels for both units.
  double scale = units == Units::logical && !m_monitors.empty() ? m_monitors.front().scale : 1.0;
  (*window)->size = Size{size.width * scale, size.height * scale};
  return {};
}

Expected<void> FakeShell::create_window(const WindowSpec& spec) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back("create " + spec.label + " " + spec.url);
  // Checked here and not through `find`, which would fail on a missing label; a new window needs
  // exactly that.
  if (auto failure = m_failures.find("create"); failure != m_failures.end()) return fail(failure->second);
  if (m_windows.find(spec.label) != m_windows.end()) {
    return fail(fmt::format("A window labelled \"{}\" already exists.", spec.label));
  }
  // The spec's numbers count as logical: a width of 392 at scale 2 is stored as 784. A missing x
  // or y becomes 0.
  double scale = m_monitors.empty() ? 1.0 : m_monitors.front().scale;
  m_windows.emplace(spec.label, Window{.visible = spec.visible,
                                       .title = spec.title,
                                       .position = Point{spec.x.value_or(0) * scale, spec.y.value_or(0) * scale},
                                       .size = Size{spec.width * scale, spec.height * scale}});
  return {};
}

std::vector<Monitor> FakeShell::monitors() const {
  std::lock_guard lock(m_mutex);
  return m_monitors;
}

std::optional<Monitor> FakeShell::primary_monitor() const {
  std::lock_guard lock(m_mutex);
  if (m_monitors.empty()) return std::nullopt;
  // The order of the list decides: the first monitor is the primary one.
  return m_monitors.front();
}

Expected<Point> FakeShell::cursor_position() const {
  std::lock_guard lock(m_mutex);
  if (auto failure = m_failures.find("cursor"); failure != m_failures.end()) return fail(failure->second);
  return m_cursor;
}

Expected<void> FakeShell::write_clipboard_text(std::string text) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back("clipboard-text " + text);
  // A refused write is in the log but leaves the earlier clipboard content in place.
  if (auto failure = m_failures.find("clipboard"); failure != m_failures.end()) return fail(failure->second);
  m_clipboard = std::move(text);
  return {};
}

Expected<void> FakeShell::write_clipboard_image(const std::filesystem::path& path) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back("clipboard-image " + path.string());
  if (auto failure = m_failures.find("clipboard"); failure != m_failures.end()) return fail(failure->second);
  // The path stands for the image and the file is not opened, so a missing file succeeds too. Text
  // and images share this one field, and the last write wins.
  m_clipboard = path.string();
  return {};
}

// Replaces the earlier listener; events recorded before are not sent to the new one.
void FakeShell::on_emit(std::function<void(const Event&)> listener) {
  std::lock_guard lock(m_mutex);
  m_listener = std::move(listener);
}

// The name must be the one the operation looks up, such as "show", "title", "create", "cursor" or
// "clipboard". The failure is not used up: it meets each later call of that operation. A second
// text for the same name replaces the first.
void FakeShell::fail_operation(std::string operation, std::string error) {
  std::lock_guard lock(m_mutex);
  m_failures[std::move(operation)] = std::move(error);
}

// Stored without scaling, so cursor_position returns the same numbers.
void FakeShell::set_cursor(Point physical) {
  std::lock_guard lock(m_mutex);
  m_cursor = physical;
}

// A copy made under the lock, so the caller can walk it while other threads add events.
std::vector<FakeShell::Event> FakeShell::events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

std::vector<std::string> FakeShell::calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

std::string FakeShell::clipboard() const {
  std::lock_guard lock(m_mutex);
  return m_clipboard;
}

// Takes the lock itself, so it is for callers that do not hold it; the methods that lock append to
// m_calls directly.
void FakeShell::record(std::string call) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back(std::move(call));
}

}  // namespace core
