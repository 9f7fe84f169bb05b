#pragma once

#include <functional>
#include <memory>
#include <string>

#include "config/app_context.hpp"
#include "core/json.hpp"
#include "core/shell.hpp"
#include "shell/single_instance.hpp"

namespace shell {

// One call from a page that the shell does not answer itself: a command of the program.
struct PageCall {
  std::string name;
  core::Json args;
  // Called exactly once, from any thread: the compact JSON of the reply, or the error text.
  std::function<void(core::Expected<std::string>)> reply;
};

enum class RunEvent { exit_requested, exit };

// The back end's hooks, all called on the main thread.
struct ShellHooks {
  // False when the program has no command of that name.
  std::function<bool(PageCall)> on_command;
  // True refuses a close request; the window then stays (the hook may hide it).
  std::function<bool(std::string_view label, core::WindowEvent event)> on_window_event;
  // Runs once the start windows exist; an error ends the process.
  std::function<core::Expected<void>()> on_ready;
  std::function<void(RunEvent event)> on_run_event;
  std::function<void(Launch launch)> on_second_instance;
};

struct ShellOptions {
  // Lets WebKitWebDriver drive the windows (whole-app tests).
  bool webdriver = false;
  // How long a window that lets its page go while hidden keeps it.
  unsigned page_release_seconds = 30;
};

// The shell on GTK 3 and WebKitGTK: one window with one web view per label, all web views in one
// web context, the page served from the page table, local files through the asset scheme, the
// bridge to the back end and the page's shell operations.
class GtkShell : public core::Shell {
 public:
  // Opens the X11 display and prepares the web context; no window exists yet.
  static core::Expected<std::unique_ptr<GtkShell>> create(config::AppContext context, ShellOptions options);
  ~GtkShell() override;

  void set_hooks(ShellHooks hooks);
  // Later launches reach `on_second_instance` through this channel.
  void listen_for_launches(InstanceServer server);

  // Creates the configured windows, runs `on_ready`, then the event loop until an exit. Returns the
  // exit code.
  int run();
  // From any thread: the exit request, then the exit.
  void request_exit(int code);

  void emit(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  void run_on_main(std::function<void()> task) override;
  bool has_window(std::string_view label) const override;
  bool is_visible(std::string_view label) const override;
  core::Expected<void> show_window(std::string_view label) override;
  core::Expected<void> hide_window(std::string_view label) override;
  core::Expected<void> focus_window(std::string_view label) override;
  core::Expected<void> unminimize_window(std::string_view label) override;
  void focus_page(std::string_view label) override;
  void wait_until_off_screen(const std::vector<std::string>& labels) override;
  void cover_window(std::string_view label, const core::WindowCover& cover) override;
  core::Expected<void> close_window(std::string_view label) override;
  core::Expected<std::string> window_title(std::string_view label) const override;
  core::Expected<void> set_window_title(std::string_view label, std::string title) override;
  core::Expected<core::Point> outer_position(std::string_view label) const override;
  core::Expected<core::Size> outer_size(std::string_view label) const override;
  core::Expected<double> scale_factor(std::string_view label) const override;
  core::Expected<void> set_position(std::string_view label, core::Point position, core::Units units) override;
  core::Expected<void> set_size(std::string_view label, core::Size size, core::Units units) override;
  core::Expected<void> create_window(const core::WindowSpec& spec) override;
  std::vector<core::Monitor> monitors() const override;
  std::optional<core::Monitor> primary_monitor() const override;
  core::Expected<core::Point> cursor_position() const override;
  core::Expected<void> write_clipboard_text(std::string text) override;
  core::Expected<void> write_clipboard_image(const std::filesystem::path& path) override;

  // GTK's drag threshold (gtk-dnd-drag-threshold) in pixels, from any thread.
  int drag_threshold() const;
  // The X window ids of every toplevel window of the process, dialogs and popups included.
  std::vector<unsigned long> own_x11_windows() const;

  struct Impl;

 private:
  explicit GtkShell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m;
};

}  // namespace shell
