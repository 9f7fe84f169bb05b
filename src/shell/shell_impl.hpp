#pragma once

// The GTK side of the shell, shared by its source files and by nothing else.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk_shell.hpp"

namespace shell {

using Reply = std::function<void(core::Expected<std::string>)>;

// Work for the main thread from any thread, run in the order it was posted.
class MainQueue {
 public:
  // False once the event loop has ended; the task is then dropped.
  bool post(std::function<void()> task);
  // Drops what is waiting and refuses every later task.
  void close();

 private:
  static gboolean dispatch(gpointer self);

  std::mutex m_mutex;
  std::deque<std::function<void()>> m_tasks;
  bool m_scheduled = false;
  bool m_closed = false;
};

// The picture laid over a window's page until the page has drawn itself (core::WindowCover).
struct CoverState {
  // The tinted picture, and its size in the window's units.
  cairo_surface_t* picture = nullptr;
  double width = 1;
  double height = 1;
  // Takes the cover away should the page never say it has drawn itself, or, once it has, should
  // no frame of the page follow.
  guint expiry = 0;
  bool draw_connected = false;
  // The page said it has drawn itself: the frames of the view that come after that are counted.
  bool ending = false;
  int frames_since_drawn = 0;
  WebKitWebView* watched_view = nullptr;
};

// A file drag from another program over one web view.
struct DragState {
  bool active = false;  // an outside drag is over the view
  // The data asked of the source and not yet received, oldest first.
  enum class Request { enter, drop };
  std::deque<Request> requests;
  std::vector<std::string> paths;
  double x = 0;  // widget coordinates of the last motion
  double y = 0;
  guint deferred_leave = 0;
};

// The bounding shape a window with an outline carries now: none under a compositing manager.
struct ShapeState {
  GdkWindow* native = nullptr;
  bool shaped = false;
  int width = 0;
  int height = 0;

  friend bool operator==(const ShapeState&, const ShapeState&) = default;
};

struct ShellWindow {
  std::string label;
  core::WindowSpec spec;
  bool popup = false;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  GtkShell::Impl* shell = nullptr;
  DragState drag;
  // The view's web process died; a new view takes its place shortly.
  bool page_lost = false;
  // Presses and releases of the primary button that the view was handed, for the page's key order.
  unsigned primary_button_events = 0;
  bool overlay_grab_connected = false;
  // Pointer nudges left after the ring window showed in the middle of a drag.
  int nudges_left = 0;
  guint nudge_source = 0;
  ShapeState shape;
  // The page has loaded; until then events wait here, in the order they were sent. A window
  // without a view drops them: its page asks for its state when it loads.
  bool page_loaded = false;
  std::vector<std::pair<std::string, std::string>> waiting_events;
  // The size last asked of a window the user cannot resize, kept for the next view.
  std::optional<std::pair<int, int>> content_size;
  // The timer that lets the page of a hidden window go.
  guint release_source = 0;
  CoverState cover;
};

struct GtkShell::Impl {
  config::AppContext context;
  ShellOptions options;
  ShellHooks hooks;
  WebKitWebContext* web_context = nullptr;
  // One settings object for every view: views with different settings get web processes of their
  // own.
  WebKitSettings* web_settings = nullptr;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows;
  std::thread::id main_thread;
  // How long the page of a hidden window that lets it go is kept.
  guint page_release_seconds = 30;
  // Known only to the script that each page gets before its own scripts: a call that lacks it
  // did not come from the main frame of one of our pages.
  std::string token;
  mutable MainQueue queue;
  // The idle source that gives the windows whose web process died new views.
  guint page_recovery = 0;
  int exit_code = 0;
  bool exit_requested = false;
  // GTK's drag threshold, kept here for threads other than the main one.
  std::atomic<int> drag_threshold{8};

  bool on_main() const { return std::this_thread::get_id() == main_thread; }
  ShellWindow* find(std::string_view label) const;
  core::Expected<ShellWindow*> require(std::string_view label) const;

  // Runs `work` on the main thread and returns its result; `fallback` once the loop has ended.
  template <class R, class F>
  R call_on_main(F work, R fallback) const {
    if (on_main()) return work();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    bool posted = queue.post([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
    if (!posted) return fallback;
    try {
      return future.get();
    } catch (const std::future_error&) {
      return fallback;
    }
  }

  // windows.cpp
  core::Expected<void> create_window_now(const core::WindowSpec& spec);
  void destroy_window_state(ShellWindow& window);
  // A new web view for the window, showing `url`; in the shared web process if one lives.
  void attach_view(ShellWindow& window, const std::string& url);
  // Takes the window's view away with its page; the window stays.
  void detach_view(ShellWindow& window);
  // Before a window is shown: its page loads if it has none, and is kept while it is visible.
  void ensure_page(ShellWindow& window);
  // After a window is hidden: a page that may go is let go some time later.
  void schedule_page_release(ShellWindow& window);
  WebKitWebView* live_view() const;
  void recover_lost_pages();
  void begin_exit(int code);

  // window_shape.cpp: the bounding shape of windows with an outline, without a compositor.
  void follow_outline(ShellWindow& window);
  void watch_compositor();

  // window_identity.cpp: one class and icon on every window of the program.
  void give_every_window_the_program_identity(GList* icons);

  // window_cover.cpp
  void lay_cover(ShellWindow& window, cairo_surface_t* picture);
  void drop_cover(ShellWindow& window);
  void end_cover(ShellWindow& window);

  // bridge.cpp
  void install_bridge(ShellWindow& window);
  void deliver_event(ShellWindow& window, std::string_view name, std::string_view payload_json);

  // shell_operations.cpp: the "plugin:" calls that the grant admitted.
  void run_shell_operation(ShellWindow& window, std::string_view command, const core::Json& args, Reply reply);

  // schemes.cpp
  void register_schemes();

  // drag_drop.cpp
  void install_drag_drop(ShellWindow& window);
  void start_pointer_nudges(ShellWindow& window);

  // automation.cpp
  void enable_automation();
};

// Sizes a window the user cannot resize as last asked (at first, the size it was created with).
void apply_content_size(ShellWindow& window);

// The error once the event loop has ended.
core::Error loop_ended();

// A GError's message, freeing it.
std::string take_error(GError* error);

}  // namespace shell
