/*
 * Runs the program's GTK windows on one thread and lets other threads work with them through
 * MainQueue, whose tasks the GTK loop executes in batches. GtkShell::create prepares the display,
 * icons, web context and signal handlers; run then builds the configured windows, calls on_ready
 * and enters the loop. Operations on a window look it up by label inside a main-thread task, so a
 * window pointer never crosses threads. The exit flag and code are shared by signals, request_exit
 * and run, and the queue closes once the loop ends, after which calls from other threads get a
 * fallback value. Hooks belong in place before run.
 */
#include "shell/gtk_shell.hpp"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/folders.hpp"
#include "core/log.hpp"
#include "core/uuid.hpp"
#include "shell/shell_impl.hpp"
#include "shell/unmap_wait.hpp"
#include "shell/window_focus.hpp"

namespace shell {

core::Error loop_ended() { return core::Error("The event loop has ended."); }

// Takes ownership of `error`: the message is copied first because freeing the error frees its text
// too. A null error or a null message gives "unknown error".
std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Callable from any thread. One idle source serves a whole batch: three posts before the loop gets
// to run add a single source, because m_scheduled stays set until dispatch takes the tasks. False
// means the task will not run.
bool MainQueue::post(std::function<void()> task) {
  std::lock_guard lock(m_mutex);
  if (m_closed) return false;
  m_tasks.push_back(std::move(task));
  if (!m_scheduled) {
    m_scheduled = true;
    // The default priority, rather than the lower one idle sources normally get, lets tasks run
    // ahead of GTK's pending redraws.
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::dispatch, this, nullptr);
  }
  return true;
}

// From here on post refuses new tasks, and the ones still queued are destroyed without running. A
// batch that dispatch has already taken is not affected. Closing twice does no harm: the second
// swap finds an empty queue.
void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    dropped.swap(m_tasks);
  }
  // Dropping a task outside the lock wakes any thread that waits for its result.
}

// Takes the whole batch under the lock and runs it without, since a task may itself call post and
// the mutex is not recursive. Tasks run in the order they were posted.
gboolean MainQueue::dispatch(gpointer self) {
  auto* queue = static_cast<MainQueue*>(self);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(queue->m_mutex);
    tasks.swap(queue->m_tasks);
    // Cleared in the same locked step as the swap, so a post made while the batch runs schedules a
    // new source. Otherwise its task would stay queued, as this source ends on return.
    queue->m_scheduled = false;
  }
  for (auto& task : tasks) task();
  return G_SOURCE_REMOVE;
}

// The map keeps ownership, so the pointer is good only while the entry exists. No lock guards the
// map; lookups belong on the main thread.
ShellWindow* GtkShell::Impl::find(std::string_view label) const {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

core::Expected<ShellWindow*> GtkShell::Impl::require(std::string_view label) const {
  ShellWindow* window = find(label);
  if (!window) return core::fail(core::window_not_found(label));
  return window;
}

// Main thread only. The first call decides the exit code: a SIGTERM that follows request_exit(3)
// leaves the code at 3. The flag is set before the hook runs, so a hook that asks for an exit
// again returns at once instead of recursing.
void GtkShell::Impl::begin_exit(int code) {
  if (exit_requested) return;
  exit_requested = true;
  exit_code = code;
  if (hooks.on_run_event) hooks.on_run_event(RunEvent::exit_requested);
  gtk_main_quit();
}

namespace {

// GLib calls this from the main loop, not from inside the signal handler, so it may run hooks and
// use GTK. Keeping the source means a repeated signal still arrives here, where begin_exit ignores
// it.
gboolean on_terminate_signal(gpointer data) {
  static_cast<GtkShell::Impl*>(data)->begin_exit(0);
  return G_SOURCE_CONTINUE;
}

// Local storage and caches live with the program's other data, shared by every window.
WebKitWebContext* new_web_context() {
  std::filesystem::path data =
      core::app_data_dir().value_or(std::filesystem::path(g_get_user_data_dir()) / core::kAppIdentifier) / "webkit";
  std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / core::kAppIdentifier / "webkit";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  // Our pages need about 100 MB together. Above 80 MB the web process gives back caches and freed
  // heap at each of WebKit's checks (every half minute), above 120 MB all it can spare; it is never
  // killed for its size (no kill threshold), as a long OCR may need more for a while. The
  // conservative threshold goes first: each must stay below the strict one.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  // The limit is in megabytes and the two thresholds are fractions of it: 0.2 × 400 = 80 and 0.3 ×
  // 400 = 120. Changing the limit therefore moves both points.
  webkit_memory_pressure_settings_set_memory_limit(pressure, 400);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.2);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.3);
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                              "memory-pressure-settings", pressure, nullptr));
  // The context keeps its own copy of the pressure settings and its own reference to the data
  // manager, so both are released here.
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  return context;
}

WebKitSettings* new_web_settings(const ShellOptions& options) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options.webdriver);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.webdriver);
  return settings;
}

// Without a GPU render node, WebKit's GPU painting runs on Mesa's software rasteriser, whose
// contexts cost the web process far more memory than painting on the CPU (the layers are still
// composited, so the page looks the same). Read by the web process, which inherits it; a value
// the user set stays.
void paint_on_cpu_without_gpu() {
  std::error_code error;
  // With the error code overload a missing or unreadable /dev/dri gives an empty iteration instead
  // of an exception, and the function goes on to choose CPU painting.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    // The node must be both readable and writable for this user; a render node that exists but
    // cannot be opened counts as no GPU.
    bool usable =
        entry.path().filename().string().starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0;
    if (usable) return;
  }
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

// The window icon is the page's brand mark, at the usual icon sizes; without it windows keep
// the desktop's default icon. The caller owns the list.
core::Expected<GList*> window_icons(const config::PageTable& page_files) {
  const config::PageFile* file = page_files.find("/kelto-icon.png");
  if (!file) return core::fail("the page files hold no /kelto-icon.png");
  auto png = config::decompress_page_file(*file);
  if (!png) return std::unexpected(png.error());
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  // The order matters: the image is complete only after the loader is closed, and closing also
  // reports truncated data. A failed write closes the loader by itself, so skipping the close then
  // is right.
  bool loaded = loader && gdk_pixbuf_loader_write(loader, png->data(), png->size(), &error) &&
                gdk_pixbuf_loader_close(loader, &error);
  // The loader owns this image, so it must stay alive until the scaled copies below are made.
  GdkPixbuf* image = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!image) {
    if (loader) g_object_unref(loader);
    return core::fail(error ? take_error(error) : "the image could not be decoded");
  }
  GList* icons = nullptr;
  for (int size : {32, 48, 64, 128}) {
    icons = g_list_append(icons, gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_BILINEAR));
  }
  g_object_unref(loader);
  return icons;
}

// Serves both as the notify handler and as a direct call for the first reading, which is why the
// property argument is unused. The store is atomic because drag_threshold() reads from any thread;
// relaxed order is enough for a single number that guards no other data.
void read_drag_threshold(GtkSettings* settings, GParamSpec*, gpointer data) {
  int threshold = 8;
  g_object_get(settings, "gtk-dnd-drag-threshold", &threshold, nullptr);
  static_cast<GtkShell::Impl*>(data)->drag_threshold.store(threshold, std::memory_order_relaxed);
}

// The desktop may change the threshold while the program runs (XSETTINGS).
void watch_drag_threshold(GtkShell::Impl& impl) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // The signal reports changes only, so the current value has to be read once by hand.
  read_drag_threshold(settings, nullptr, &impl);
  g_signal_connect(settings, "notify::gtk-dnd-drag-threshold", G_CALLBACK(read_drag_threshold), &impl);
}

}  // namespace

GtkShell::GtkShell(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

// Pending tasks are dropped while the Impl they point to still exists. The recovery source is
// removed for the same reason: it must not fire after the Impl is gone. An id of 0 means there is
// none.
GtkShell::~GtkShell() {
  m->queue.close();
  if (m->page_recovery) g_source_remove(m->page_recovery);
}

// Must be called on the thread that will later call run, as GTK is initialised here and that
// thread is recorded as the main one. A missing display is an error, while a missing icon is only
// logged.
core::Expected<std::unique_ptr<GtkShell>> GtkShell::create(config::AppContext context, ShellOptions options) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    return core::fail(
        "DISPLAY is not set. Kelto needs an X11 desktop session; under Wayland, log in to an X11 session instead.");
  }
  // Before GTK starts any thread of its own.
  paint_on_cpu_without_gpu();
  // Global pointer, key grabs and screen grabs work for X11 clients only.
  gdk_set_allowed_backends("x11");
  // WM_CLASS "kelto", "Kelto" on every window: the menu entry's StartupWMClass names it.
  g_set_prgname("kelto");
  gdk_set_program_class("Kelto");
  g_set_application_name("Kelto");
  // Everything above has to come before this call, which opens the display: the backend choice and
  // the program class are read then. No command line is passed, so GTK parses no options of its
  // own.
  if (!gtk_init_check(nullptr, nullptr))
    return core::fail("Could not open the X11 display " + std::string(display) + ".");

  auto impl = std::make_unique<Impl>();
  impl->context = std::move(context);
  impl->options = options;
  impl->main_thread = std::this_thread::get_id();
  impl->page_release_seconds = options.page_release_seconds;
  impl->token = core::uuid_v4_simple() + core::uuid_v4_simple();

  auto icons = window_icons(impl->context.page_files);
  if (icons) {
    gtk_window_set_default_icon_list(*icons);
  } else {
    core::log("failed to load the default window icon from the page files: {}", icons.error().message);
  }
  // Runs with a null list when the icon could not be loaded, so the program identity is set up
  // either way.
  impl->give_every_window_the_program_identity(icons.value_or(nullptr));
  // Freed only after both users of the list have run. GTK holds its own references to the default
  // icons, so this drops just the ones window_icons handed over.
  if (icons) g_list_free_full(*icons, g_object_unref);
  impl->watch_compositor();
  watch_drag_threshold(*impl);
  impl->web_context = new_web_context();
  impl->web_settings = new_web_settings(options);
  impl->register_schemes();
  if (options.webdriver) impl->enable_automation();

  // The raw pointer stays good when `impl` moves into the shell below, since moving a unique_ptr
  // leaves the object at its address.
  g_unix_signal_add(SIGTERM, on_terminate_signal, impl.get());
  g_unix_signal_add(SIGINT, on_terminate_signal, impl.get());
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<GtkShell>(new GtkShell(std::move(impl)));
}

void GtkShell::set_hooks(ShellHooks hooks) { m->hooks = std::move(hooks); }

// The callback only posts, so the hook runs on the main thread whichever thread the server calls
// from. A launch that arrives after the queue has closed is dropped.
void GtkShell::listen_for_launches(InstanceServer server) {
  Impl* impl = m.get();
  server.serve([impl](Launch launch) {
    impl->queue.post([impl, launch = std::move(launch)]() mutable {
      // Copied out first, because the hook receives the launch by move and may leave nothing in
      // it.
      std::string startup_id = launch.startup_id;
      if (impl->hooks.on_second_instance) impl->hooks.on_second_instance(std::move(launch));
      // The launcher waits for this launch to show a window (the menu entry's StartupNotify);
      // the window it shows is the running copy's.
      if (!startup_id.empty()) gdk_notify_startup_complete_with_id(startup_id.c_str());
    });
  });
}

// Returns 101 when a configured window cannot be built and 1 when on_ready fails. Both paths skip
// the loop and the RunEvent::exit hook, and leave closing the queue to the destructor.
int GtkShell::run() {
  for (const auto& spec : m->context.configuration.window_set) {
    auto created = m->create_window_now(spec);
    if (!created) {
      core::log("error while building Kelto: {}", created.error().message);
      return 101;
    }
  }
  if (m->hooks.on_ready) {
    auto ready = m->hooks.on_ready();
    if (!ready) {
      core::log_line(ready.error().message);
      return 1;
    }
  }
  // An exit requested during on_ready came before there was a loop to quit. Entering gtk_main now
  // would wait for a quit that has already been spent.
  if (!m->exit_requested) gtk_main();
  // Closed before the last hook, so threads waiting on a queued task are released and the hook can
  // wait for them without the loop running.
  m->queue.close();
  if (m->hooks.on_run_event) m->hooks.on_run_event(RunEvent::exit);
  return m->exit_code;
}

// On the main thread the exit hook has run by the time this returns; from another thread the
// request waits its turn in the queue.
void GtkShell::request_exit(int code) {
  Impl* impl = m.get();
  if (impl->on_main()) {
    impl->begin_exit(code);
  } else {
    impl->queue.post([impl, code] { impl->begin_exit(code); });
  }
}

// On the main thread the windows receive the event before this returns; from elsewhere it is
// queued, in order with other posts. A name that fails the check is logged and goes to no window.
void GtkShell::emit(std::string_view event, std::string payload_json) {
  if (!core::is_valid_event_name(event)) {
    core::log("kelto: refused to send the event `{}`", event);
    return;
  }
  Impl* impl = m.get();
  // The closure may run after the caller has returned, so it owns a copy of the name instead of
  // the view.
  auto deliver = [impl, name = std::string(event), payload = std::move(payload_json)] {
    for (auto& [label, window] : impl->windows) impl->deliver_event(*window, name, payload);
  };
  if (impl->on_main()) {
    deliver();
  } else {
    impl->queue.post(std::move(deliver));
  }
}

void GtkShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  if (!core::is_valid_event_name(event)) return;
  Impl* impl = m.get();
  auto deliver = [impl, label = std::string(label), name = std::string(event), payload = std::move(payload_json)] {
    // Looked up at delivery, not at the call: a window that has gone in the meantime simply gets
    // nothing.
    if (ShellWindow* window = impl->find(label)) impl->deliver_event(*window, name, payload);
  };
  if (impl->on_main()) {
    deliver();
  } else {
    impl->queue.post(std::move(deliver));
  }
}

// A call made on the main thread runs at once, ahead of tasks already queued. A task from another
// thread is silently dropped once the queue has closed.
void GtkShell::run_on_main(std::function<void()> task) {
  if (m->on_main()) {
    task();
  } else {
    m->queue.post(std::move(task));
  }
}

bool GtkShell::has_window(std::string_view label) const {
  return m->call_on_main([impl = m.get(), label = std::string(label)] { return impl->find(label) != nullptr; }, false);
}

// Reads GTK's visible flag, so a minimised window or one behind others still counts as visible. An
// unknown label gives false.
bool GtkShell::is_visible(std::string_view label) const {
  return m->call_on_main(
      [impl = m.get(), label = std::string(label)] {
        ShellWindow* window = impl->find(label);
        return window && gtk_widget_get_visible(window->window);
      },
      false);
}

namespace {

// The scale of the monitor a window is on; GTK works in logical pixels throughout.
double window_scale(const ShellWindow& window) { return gtk_widget_get_scale_factor(window.window); }

}  // namespace

// Runs `operation` on the window with `label` on the main thread.
template <class R, class F>
static core::Expected<R> with_window(const GtkShell::Impl& impl, std::string_view label, F operation) {
  // The label is copied and the window looked up inside the task, so the reference passed to
  // `operation` is used on the main thread only. An error has three sources: the loop has ended,
  // no window has the label, or the operation itself failed.
  return impl.call_on_main(
      [&impl, label = std::string(label), operation = std::move(operation)]() -> core::Expected<R> {
        auto window = impl.require(label);
        if (!window) return std::unexpected(window.error());
        return operation(**window);
      },
      core::Expected<R>(std::unexpected(loop_ended())));
}

namespace {

// Full screen on the monitor under the window's requested corner.
void cover_monitor(ShellWindow& window) {
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window.window), &x, &y);
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // GTK wants the monitor's index while the lookup gives a pointer, hence the search. Without a
  // match the window is left as it is.
  for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) {
      gtk_window_fullscreen_on_monitor(GTK_WINDOW(window.window), gdk_display_get_default_screen(display), i);
      return;
    }
  }
}

}  // namespace

core::Expected<void> GtkShell::show_window(std::string_view label) {
  Impl* impl = m.get();
  return with_window<void>(*m, label, [impl](ShellWindow& window) -> core::Expected<void> {
    // Full screen is requested before the window is shown, so it appears at that size rather than
    // growing into it. The page comes next, as a window may have let its page go while hidden.
    if (window.spec.covers_monitor) cover_monitor(window);
    impl->ensure_page(window);
    gtk_widget_show(window.window);
    if (window.popup) impl->start_pointer_nudges(window);
    return {};
  });
}

core::Expected<void> GtkShell::hide_window(std::string_view label) {
  return with_window<void>(*m, label, [](ShellWindow& window) -> core::Expected<void> {
    gtk_widget_hide(window.window);
    return {};
  });
}

core::Expected<void> GtkShell::focus_window(std::string_view label) {
  Impl* impl = m.get();
  return with_window<void>(*m, label, [impl](ShellWindow& window) -> core::Expected<void> {
    // Presenting a hidden window shows it.
    impl->ensure_page(window);
    present_with_focus(GTK_WINDOW(window.window));
    return {};
  });
}

core::Expected<void> GtkShell::unminimize_window(std::string_view label) {
  return with_window<void>(*m, label, [](ShellWindow& window) -> core::Expected<void> {
    gtk_window_deiconify(GTK_WINDOW(window.window));
    return {};
  });
}

// Has no way to report a failure: an unknown label, an ended loop or a window without a view
// leaves the focus where it was.
void GtkShell::focus_page(std::string_view label) {
  (void)with_window<void>(*m, label, [](ShellWindow& window) -> core::Expected<void> {
    if (window.view) gtk_widget_grab_focus(GTK_WIDGET(window.view));
    return {};
  });
}

// Works in two steps: the X ids are collected on the main thread, then the wait happens on the
// calling thread with 250 ms passed as its time. Call it after hiding the windows.
void GtkShell::wait_until_off_screen(const std::vector<std::string>& labels) {
  std::vector<std::uint32_t> ids = m->call_on_main(
      [impl = m.get(), labels] {
        std::vector<std::uint32_t> found;
        for (const std::string& label : labels) {
          ShellWindow* window = impl->find(label);
          GdkWindow* gdk = window ? gtk_widget_get_window(window->window) : nullptr;
          // A window that was never realised has no X window and so cannot be on screen. X ids fit
          // in 32 bits, so the cast loses nothing.
          if (gdk && GDK_IS_X11_WINDOW(gdk)) found.push_back(static_cast<std::uint32_t>(gdk_x11_window_get_xid(gdk)));
        }
        // The unmap requests of the hide leave now, not when the loop next idles.
        gdk_display_flush(gdk_display_get_default());
        return found;
      },
      std::vector<std::uint32_t>{});
  const char* display = gdk_display_get_name(gdk_display_get_default());
  wait_until_unmapped(display ? display : "", ids, std::chrono::milliseconds(250));
}

core::Expected<void> GtkShell::close_window(std::string_view label) {
  return with_window<void>(*m, label, [](ShellWindow& window) -> core::Expected<void> {
    // This asks for a close as the title bar button does, so the close can still be refused.
    // Success means that the request was made, not that the window is gone.
    gtk_window_close(GTK_WINDOW(window.window));
    return {};
  });
}

core::Expected<std::string> GtkShell::window_title(std::string_view label) const {
  return with_window<std::string>(*m, label, [](ShellWindow& window) -> core::Expected<std::string> {
    const char* title = gtk_window_get_title(GTK_WINDOW(window.window));
    return std::string(title ? title : "");
  });
}

core::Expected<void> GtkShell::set_window_title(std::string_view label, std::string title) {
  return with_window<void>(*m, label, [title = std::move(title)](ShellWindow& window) -> core::Expected<void> {
    gtk_window_set_title(GTK_WINDOW(window.window), title.c_str());
    return {};
  });
}

// Physical pixels, whichever branch answers. A mapped window reports its frame, decorations
// included; a hidden one reports the position GTK holds for it. At scale 2 a logical x of 100
// comes back as 200.
core::Expected<core::Point> GtkShell::outer_position(std::string_view label) const {
  return with_window<core::Point>(*m, label, [](ShellWindow& window) -> core::Expected<core::Point> {
    double scale = window_scale(window);
    GdkWindow* gdk = gtk_widget_get_window(window.window);
    if (gdk && gtk_widget_get_mapped(window.window)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      return core::Point{frame.x * scale, frame.y * scale};
    }
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window.window), &x, &y);
    return core::Point{x * scale, y * scale};
  });
}

core::Expected<core::Size> GtkShell::outer_size(std::string_view label) const {
  return with_window<core::Size>(*m, label, [](ShellWindow& window) -> core::Expected<core::Size> {
    double scale = window_scale(window);
    GdkWindow* gdk = gtk_widget_get_window(window.window);
    if (gdk && gtk_widget_get_mapped(window.window)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      return core::Size{frame.width * scale, frame.height * scale};
    }
    int width = 0, height = 0;
    // GTK's own size leaves out the window manager's decorations, so a hidden window can report a
    // smaller size than it does once mapped.
    gtk_window_get_size(GTK_WINDOW(window.window), &width, &height);
    return core::Size{width * scale, height * scale};
  });
}

core::Expected<double> GtkShell::scale_factor(std::string_view label) const {
  return with_window<double>(*m, label,
                             [](ShellWindow& window) -> core::Expected<double> { return window_scale(window); });
}

core::Expected<void> GtkShell::set_position(std::string_view label, core::Point position, core::Units units) {
  return with_window<void>(*m, label, [position, units](ShellWindow& window) -> core::Expected<void> {
    double scale = units == core::Units::physical ? window_scale(window) : 1.0;
    // The cast cuts towards zero: physical 301 at scale 2 is 150.5 and becomes 150. Logical units
    // are divided by 1.0, so they only lose their fraction.
    gtk_window_move(GTK_WINDOW(window.window), static_cast<int>(position.x / scale),
                    static_cast<int>(position.y / scale));
    return {};
  });
}

core::Expected<void> GtkShell::set_size(std::string_view label, core::Size size, core::Units units) {
  return with_window<void>(*m, label, [size, units](ShellWindow& window) -> core::Expected<void> {
    double scale = units == core::Units::physical ? window_scale(window) : 1.0;
    // Rounds to the nearest pixel, unlike the position: 301 at scale 2 gives 150.5 + 0.5 = 151.
    // The floor of 1 is there because GTK does not accept a width or height of zero.
    int width = std::max(1, static_cast<int>(size.width / scale + 0.5));
    int height = std::max(1, static_cast<int>(size.height / scale + 0.5));
    // A window the user cannot resize takes its size from its content's request.
    if (!window.spec.resizable) {
      window.content_size = std::pair{width, height};
      apply_content_size(window);
    }
    gtk_window_resize(GTK_WINDOW(window.window), width, height);
    return {};
  });
}

core::Expected<void> GtkShell::create_window(const core::WindowSpec& spec) {
  Impl* impl = m.get();
  return m->call_on_main([impl, spec]() -> core::Expected<void> { return impl->create_window_now(spec); },
                         core::Expected<void>(std::unexpected(loop_ended())));
}

namespace {

// Turns GDK's logical geometry into physical pixels: 1920 by 1080 at scale 2 becomes 3840 by 2160.
// A monitor without a model name is called after its index, such as "monitor-0", so callers must
// pass the index GDK lists it under.
core::Monitor describe(GdkMonitor* monitor, int index) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return core::Monitor{
      .name = model && *model ? model : "monitor-" + std::to_string(index),
      .x = area.x * scale,
      .y = area.y * scale,
      .width = area.width * scale,
      .height = area.height * scale,
      .scale = static_cast<double>(scale),
  };
}

}  // namespace

std::vector<core::Monitor> GtkShell::monitors() const {
  return m->call_on_main(
      [] {
        std::vector<core::Monitor> out;
        GdkDisplay* display = gdk_display_get_default();
        int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) out.push_back(describe(gdk_display_get_monitor(display, i), i));
        return out;
      },
      std::vector<core::Monitor>{});
}

std::optional<core::Monitor> GtkShell::primary_monitor() const {
  return m->call_on_main(
      []() -> std::optional<core::Monitor> {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        if (!primary) return std::nullopt;
        int count = gdk_display_get_n_monitors(display);
        // Finds the index so that an unnamed primary monitor gets the same name here as in
        // monitors().
        for (int i = 0; i < count; ++i) {
          if (gdk_display_get_monitor(display, i) == primary) return describe(primary, i);
        }
        return describe(primary, 0);
      },
      std::optional<core::Monitor>{});
}

core::Expected<core::Point> GtkShell::cursor_position() const {
  return m->call_on_main(
      []() -> core::Expected<core::Point> {
        GdkDisplay* display = gdk_display_get_default();
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        if (!pointer) return core::fail("There is no pointer device.");
        GdkScreen* screen = nullptr;
        int x = 0, y = 0;
        gdk_device_get_position(pointer, &screen, &x, &y);
        // GDK gives the position in logical pixels, so it is scaled like the monitor geometry:
        // (500, 300) at scale 2 becomes (1000, 600). At scale 2 the results are therefore even
        // numbers.
        int scale = gdk_window_get_scale_factor(gdk_get_default_root_window());
        return core::Point{static_cast<double>(x * scale), static_cast<double>(y * scale)};
      },
      core::Expected<core::Point>(std::unexpected(loop_ended())));
}

int GtkShell::drag_threshold() const { return m->drag_threshold.load(std::memory_order_relaxed); }

std::vector<unsigned long> GtkShell::own_x11_windows() const {
  return m->call_on_main(
      [] {
        std::vector<unsigned long> ids;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
          GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(item->data));
          // A toplevel that is not realised yet has no X window and is left out.
          if (window && GDK_IS_X11_WINDOW(window)) ids.push_back(gdk_x11_window_get_xid(window));
        }
        // Frees the list only; the windows in it belong to GTK.
        g_list_free(toplevels);
        return ids;
      },
      std::vector<unsigned long>{});
}

core::Expected<void> GtkShell::write_clipboard_text(std::string text) {
  return m->call_on_main(
      [text = std::move(text)]() -> core::Expected<void> {
        // GTK copies the text, so the string may go when the task ends. The length is passed
        // explicitly instead of relying on a terminator.
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(), static_cast<int>(text.size()));
        return {};
      },
      core::Expected<void>(std::unexpected(loop_ended())));
}

core::Expected<void> GtkShell::write_clipboard_image(const std::filesystem::path& path) {
  return m->call_on_main(
      [path]() -> core::Expected<void> {
        GError* error = nullptr;
        // The file is read and decoded on the main thread, so a large image holds up the loop for
        // that time.
        GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), &error);
        if (!image) return core::fail("Could not read the image " + path.string() + ": " + take_error(error));
        gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), image);
        // The clipboard holds its own reference, so the one from loading is dropped here.
        g_object_unref(image);
        return {};
      },
      core::Expected<void>(std::unexpected(loop_ended())));
}

}  // namespace shell
