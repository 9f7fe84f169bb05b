#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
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

struct Point {
  double x = 0;
  double y = 0;
};

struct Size {
  double width = 0;
  double height = 0;
};

// Logical pixels are physical pixels divided by the scale factor of the window's monitor.
enum class Units { logical, physical };

// The outline that a window's page draws, where the page leaves the window's corners transparent.
// A desktop without a compositing manager cannot show through them, so the window is cut to it.
struct WindowOutline {
  enum class Kind { circle, rounded_rectangle };
  Kind kind = Kind::rounded_rectangle;
  // Logical pixels: the corner radius (none for a circle), and the margin between the window's
  // edge and the outline.
  double radius = 0;
  double inset = 0;
};

// A window showing the page: the configured ones and those made while the program runs (result
// cards, share notices). Sizes and positions are logical pixels.
struct WindowSpec {
  std::string label;
  std::string title;
  // Relative to the page root: "index.html?view=main".
  std::string url;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool centered = false;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  // Placed by the program alone, outside the window manager (override-redirect on X11).
  bool popup = false;
  // Shown full-screen on the monitor where it was placed, which keeps it above a window manager's
  // panels; without a window manager its own position and size hold.
  bool covers_monitor = false;
  std::optional<WindowOutline> outline;
  // Loaded with the window, or only when the window is first shown (a window rarely used).
  bool page_at_start = true;
  // The page is let go some time after the window is hidden and loaded afresh when it is shown
  // again: for windows whose page keeps nothing the back end cannot give it again.
  bool release_hidden_page = false;
};

// A still picture laid over a window's page, stretched to the window, with a tint over it: what
// the page is about to draw, shown from the window's next showing until the page says it has drawn
// itself ("plugin:window|page_drawn"), or the window hides. The capture overlay lays the frozen
// screen so, which its page takes a moment to load.
struct WindowCover {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Row after row of RGBA bytes, alpha ignored; read before cover_window returns.
  std::span<const std::uint8_t> rgba;
  // 0xRRGGBBAA, laid over the picture.
  std::uint32_t tint = 0;
};

// What happens to a window, as the window rules hear it.
enum class WindowEvent { close_requested, destroyed };

// What the back end needs of the windowing shell. The GTK shell is the real one; the fake records
// calls for the tests and the command harness. Every member may be called from any thread: the
// shell itself moves window work onto its main thread, and a caller on another thread waits for
// the answer of an operation that has one.
class Shell {
 public:
  virtual ~Shell() = default;

  // Delivers an event with its compact JSON payload to the page of every window.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  // Delivers an event to the page of one window; nothing when no window has the label.
  virtual void emit_to(std::string_view label, std::string_view event, std::string payload_json) = 0;

  // Runs `task` on the main thread, after the current event.
  virtual void run_on_main(std::function<void()> task) = 0;

  virtual bool has_window(std::string_view label) const = 0;
  virtual bool is_visible(std::string_view label) const = 0;
  virtual Expected<void> show_window(std::string_view label) = 0;
  virtual Expected<void> hide_window(std::string_view label) = 0;
  // Raises the window and gives it the keyboard focus.
  virtual Expected<void> focus_window(std::string_view label) = 0;
  virtual Expected<void> unminimize_window(std::string_view label) = 0;
  // Gives the keyboard focus to the window's page; nothing when no window has the label.
  virtual void focus_page(std::string_view label) = 0;
  // Returns once the hidden windows `labels` are off the screen, the window manager's frames
  // included, or after a short limit; what the screen shows then no longer holds them.
  virtual void wait_until_off_screen(const std::vector<std::string>& labels) = 0;
  // Lays `cover` over the window's page (see WindowCover), in place of any cover it has.
  virtual void cover_window(std::string_view label, const WindowCover& cover) = 0;
  // Asks the window to close as its close button does, so the window rules apply.
  virtual Expected<void> close_window(std::string_view label) = 0;

  virtual Expected<std::string> window_title(std::string_view label) const = 0;
  virtual Expected<void> set_window_title(std::string_view label, std::string title) = 0;
  // The outer top-left corner and size, in physical pixels.
  virtual Expected<Point> outer_position(std::string_view label) const = 0;
  virtual Expected<Size> outer_size(std::string_view label) const = 0;
  virtual Expected<double> scale_factor(std::string_view label) const = 0;
  virtual Expected<void> set_position(std::string_view label, Point position, Units units) = 0;
  // The size of the window's content.
  virtual Expected<void> set_size(std::string_view label, Size size, Units units) = 0;

  // Creates a window with its own label and loads its page; it shows only when `spec.visible`.
  virtual Expected<void> create_window(const WindowSpec& spec) = 0;

  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  // The pointer, in physical pixels.
  virtual Expected<Point> cursor_position() const = 0;

  virtual Expected<void> write_clipboard_text(std::string text) = 0;
  // Puts the picture of an image file on the clipboard.
  virtual Expected<void> write_clipboard_image(const std::filesystem::path& path) = 0;
};

// The error of a window operation on a label that no window has.
std::string window_not_found(std::string_view label);

// Event names are an area, "://" and a name, of letters, digits and "-", "/", ":", "_" only.
bool is_valid_event_name(std::string_view name);

// Sends `payload` as an event to every window. A name of other characters is refused.
Expected<void> emit(Shell& shell, std::string_view event, const Json& payload);

}  // namespace core
