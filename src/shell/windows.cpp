// Windows: creating them from their spec, their close and destruction, and keeping each page on
// our own origin.
#include <fmt/format.h>

#include <cstdio>

#include "config/access_grant.hpp"
#include "core/log.hpp"
#include "core/window_labels.hpp"
#include "shell/page_origin.hpp"
#include "shell/shell_impl.hpp"

namespace shell {

namespace {

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  auto& hooks = window->shell->hooks;
  std::string label = window->label;
  bool refused = hooks.on_window_event && hooks.on_window_event(label, core::WindowEvent::close_requested);
  return refused ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  GtkShell::Impl* impl = window->shell;
  std::string label = window->label;
  impl->destroy_window_state(*window);
  if (impl->hooks.on_window_event) impl->hooks.on_window_event(label, core::WindowEvent::destroyed);
}

void open_in_browser(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    core::log("kelto: could not open {}: {}", uri, take_error(error));
  }
}

bool stays_on_page(std::string_view uri) {
  // Frames that our page makes itself hold no foreign content.
  return is_page_url(uri) || uri == "about:blank" || uri == "about:srcdoc";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* window = static_cast<ShellWindow*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view address = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && stays_on_page(address)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The window never leaves our page; a web, mail or telephone link that the user follows, or
  // one meant for a new window, opens in the desktop's handler for it instead.
  webkit_policy_decision_ignore(decision);
  bool followed = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                  webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (followed && config::check_open_url(window->shell->context.grant, address)) open_in_browser(uri);
  return TRUE;
}

gboolean recover_pages(gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  impl->page_recovery = 0;
  impl->recover_lost_pages();
  return G_SOURCE_REMOVE;
}

// Every page of the web process hears this, one after another; they are loaded again together
// once all have heard it.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  core::log("kelto: the page of window {} stopped ({}); loading it again", window->label,
            reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "it crashed");
  window->page_lost = true;
  GtkShell::Impl* impl = window->shell;
  if (!impl->page_recovery) impl->page_recovery = g_idle_add(recover_pages, impl);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* window = static_cast<ShellWindow*>(data);
  window->page_loaded = true;
  auto waiting = std::move(window->waiting_events);
  window->waiting_events.clear();
  for (const auto& [name, payload] : waiting) window->shell->deliver_event(*window, name, payload);
}

gboolean release_page(gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  window->release_source = 0;
  if (!gtk_widget_get_visible(window->window)) window->shell->detach_view(*window);
  return G_SOURCE_REMOVE;
}

void on_hide(GtkWidget*, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  window->shell->schedule_page_release(*window);
}

std::string start_address(const core::WindowSpec& spec) {
  return std::string(kPageOrigin) + "/" + (spec.url.starts_with('/') ? spec.url.substr(1) : spec.url);
}

void set_size_limits(GtkWindow* window, const core::WindowSpec& spec) {
  GdkGeometry geometry{};
  int hints = 0;
  if (spec.min_width || spec.min_height) {
    geometry.min_width = static_cast<int>(spec.min_width.value_or(0));
    geometry.min_height = static_cast<int>(spec.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (spec.max_width || spec.max_height) {
    geometry.max_width = static_cast<int>(spec.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(spec.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

}  // namespace

core::Expected<void> GtkShell::Impl::create_window_now(const core::WindowSpec& spec) {
  if (spec.label.empty()) return core::fail("A window needs a label.");
  if (find(spec.label)) return core::fail("A window labelled \"" + spec.label + "\" already exists.");

  auto owned = std::make_unique<ShellWindow>();
  ShellWindow& window = *owned;
  window.label = spec.label;
  window.spec = spec;
  window.popup = spec.popup;
  window.shell = this;

  window.window = gtk_window_new(spec.popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window.window);
  gtk_window_set_title(gtk_window, spec.title.c_str());
  gtk_window_set_role(gtk_window, spec.label.c_str());
  gtk_window_set_decorated(gtk_window, spec.decorations);
  gtk_window_set_resizable(gtk_window, spec.resizable);
  gtk_window_set_keep_above(gtk_window, spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(gtk_window, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk_window, spec.skip_taskbar);
  gtk_window_set_focus_on_map(gtk_window, spec.focused);
  if (spec.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  if (spec.x && spec.y) gtk_window_move(gtk_window, static_cast<int>(*spec.x), static_cast<int>(*spec.y));
  set_size_limits(gtk_window, spec);
  if (spec.transparent) {
    // Without a compositor the desktop cannot show through; the window is then merely dark there.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window.window))) {
      gtk_widget_set_visual(window.window, visual);
    }
    gtk_widget_set_app_paintable(window.window, TRUE);
  }

  if (spec.resizable) {
    gtk_window_set_default_size(gtk_window, static_cast<int>(spec.width), static_cast<int>(spec.height));
  }
  g_signal_connect(window.window, "delete-event", G_CALLBACK(on_delete_event), &window);
  g_signal_connect(window.window, "destroy", G_CALLBACK(on_destroy), &window);
  follow_outline(window);
  g_signal_connect(window.window, "hide", G_CALLBACK(on_hide), &window);
  if (spec.page_at_start || spec.visible) {
    attach_view(window, start_address(spec));
  } else {
    apply_content_size(window);
  }
  // Hidden windows exist on the display too, so their pages load and they can be shown at once.
  gtk_widget_realize(window.window);

  windows.emplace(spec.label, std::move(owned));
  if (spec.visible) {
    if (spec.focused) {
      gtk_window_present(gtk_window);
    } else {
      gtk_widget_show(window.window);
    }
  }
  return {};
}

WebKitWebView* GtkShell::Impl::live_view() const {
  for (const auto& [label, window] : windows) {
    if (window->view && !window->page_lost) return window->view;
  }
  return nullptr;
}

namespace {

// WebKit hands the page pointer and key events through queues of their own, and a pointer event
// waits until the page has taken the one before it, so Enter pressed right after a drag on the
// capture overlay could reach the page before the press and release that came first. There Enter
// and Escape go to the page as one message with the number of primary-button events before them,
// and the page waits for those.
gboolean on_view_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->button == 1 && (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE)) {
    ++static_cast<ShellWindow*>(data)->primary_button_events;
  }
  return FALSE;
}

gboolean on_view_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter && event->keyval != GDK_KEY_Escape) {
    return FALSE;
  }
  auto* window = static_cast<ShellWindow*>(data);
  std::string script =
      fmt::format("window.__KELTO_KEY__ && window.__KELTO_KEY__({}, {});",
                  event->keyval == GDK_KEY_Escape ? "\"Escape\"" : "\"Enter\"", window->primary_button_events);
  webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return TRUE;
}

// A window manager takes presses on the windows it manages through grabs of its own and hands them
// on only once it has looked at them, while keys go straight to the focused window: an Enter typed
// right after a drag could overtake the drag. While the overlay is up it holds the pointer itself,
// so the pointer's events reach it first hand, in order with the keys.
gboolean on_overlay_mapped(GtkWidget* widget, GdkEvent*, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (window && seat) {
    (void)gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr, nullptr);
  }
  return FALSE;
}

gboolean on_overlay_unmapped(GtkWidget*, GdkEvent*, gpointer) {
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default())) gdk_seat_ungrab(seat);
  return FALSE;
}

}  // namespace

void GtkShell::Impl::attach_view(ShellWindow& window, const std::string& url) {
  const core::WindowSpec& spec = window.spec;
  window.content = webkit_user_content_manager_new();
  // Every view is related to a live one and has the same settings, so all pages live in one web
  // process; each keeps its own page, script state and content manager (the bridge tells the
  // windows apart by it). A related view takes its web context and its automation from the view it
  // is related to, and WebKit refuses either beside it.
  if (WebKitWebView* related = live_view()) {
    window.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", web_settings,
                                               "user-content-manager", window.content, nullptr));
  } else {
    window.view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "settings", web_settings, "user-content-manager",
                     window.content, "is-controlled-by-automation", options.webdriver ? TRUE : FALSE, nullptr));
  }
  window.page_lost = false;
  window.page_loaded = false;
  if (spec.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(window.view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window.window), GTK_WIDGET(window.view));
  apply_content_size(window);

  install_bridge(window);
  install_drag_drop(window);
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
  g_signal_connect(window.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &window);
  window.primary_button_events = 0;
  if (window.label == core::windows::capture) {
    g_signal_connect(window.view, "button-press-event", G_CALLBACK(on_view_button), &window);
    g_signal_connect(window.view, "button-release-event", G_CALLBACK(on_view_button), &window);
    g_signal_connect(window.view, "key-press-event", G_CALLBACK(on_view_key), &window);
    if (!window.overlay_grab_connected) {
      window.overlay_grab_connected = true;
      g_signal_connect(window.window, "map-event", G_CALLBACK(on_overlay_mapped), nullptr);
      g_signal_connect(window.window, "unmap-event", G_CALLBACK(on_overlay_unmapped), nullptr);
    }
  }
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);

  gtk_widget_show(GTK_WIDGET(window.view));
  webkit_web_view_load_uri(window.view, url.c_str());
}

void GtkShell::Impl::recover_lost_pages() {
  for (auto& [label, owned] : windows) {
    ShellWindow& window = *owned;
    if (!window.page_lost) continue;
    // A page whose process died cannot go back to one that lives: reloading it would start a web
    // process of its own. A new view related to a live one joins that process; the first one
    // starts the new shared process.
    const char* address = webkit_web_view_get_uri(window.view);
    std::string url = address && is_page_url(address) ? address : start_address(window.spec);
    bool focused = gtk_window_get_focus(GTK_WINDOW(window.window)) == GTK_WIDGET(window.view);

    detach_view(window);
    attach_view(window, url);
    if (focused) gtk_widget_grab_focus(GTK_WIDGET(window.view));
  }
}

void GtkShell::Impl::detach_view(ShellWindow& window) {
  if (!window.view) return;
  if (window.drag.deferred_leave) g_source_remove(window.drag.deferred_leave);
  window.drag = DragState{};
  g_signal_handlers_disconnect_by_data(window.view, &window);
  g_signal_handlers_disconnect_by_data(window.content, &window);
  // The window holds the only reference: the view goes, and its page with it.
  gtk_container_remove(GTK_CONTAINER(window.window), GTK_WIDGET(window.view));
  g_object_unref(window.content);
  window.view = nullptr;
  window.content = nullptr;
  apply_content_size(window);
  window.page_lost = false;
  window.page_loaded = false;
  window.waiting_events.clear();
}

void apply_content_size(ShellWindow& window) {
  if (window.spec.resizable) return;
  auto [width, height] = window.content_size.value_or(
      std::pair{static_cast<int>(window.spec.width), static_cast<int>(window.spec.height)});
  // A window the user cannot resize takes its size from what it holds; without a view, from itself.
  if (window.view) {
    gtk_widget_set_size_request(GTK_WIDGET(window.view), width, height);
    gtk_widget_set_size_request(window.window, -1, -1);
  } else {
    gtk_widget_set_size_request(window.window, width, height);
  }
}

void GtkShell::Impl::ensure_page(ShellWindow& window) {
  if (window.release_source) {
    g_source_remove(window.release_source);
    window.release_source = 0;
  }
  if (!window.view) attach_view(window, start_address(window.spec));
}

void GtkShell::Impl::schedule_page_release(ShellWindow& window) {
  if (!window.spec.release_hidden_page || !window.view || window.release_source) return;
  window.release_source = g_timeout_add_seconds(page_release_seconds, release_page, &window);
}

void GtkShell::Impl::destroy_window_state(ShellWindow& window) {
  if (window.drag.deferred_leave) g_source_remove(window.drag.deferred_leave);
  if (window.nudge_source) g_source_remove(window.nudge_source);
  if (window.release_source) g_source_remove(window.release_source);
  if (window.cover.expiry) g_source_remove(window.cover.expiry);
  if (window.cover.picture) cairo_surface_destroy(window.cover.picture);
  if (window.view) {
    g_signal_handlers_disconnect_by_data(window.view, &window);
    g_signal_handlers_disconnect_by_data(window.content, &window);
    g_object_unref(window.content);
  }
  g_signal_handlers_disconnect_by_data(window.window, &window);
  windows.erase(windows.find(window.label));
}

}  // namespace shell
