// Native file drag and drop over a web view. WebKitGTK gives the page no paths for files dragged
// in from other programs, so the shell takes such drags over (its handlers run before WebKit's and
// stop them) and tells the page as events with physical positions. Drags that start inside our own
// pages stay WebKit's.
#include "shell/shell_impl.hpp"

namespace shell {

namespace {

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool outside_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list()) return true;
  }
  return false;
}

core::Json position(const ShellWindow& window) {
  double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window.view));
  return core::Json{{"x", window.drag.x * scale}, {"y", window.drag.y * scale}};
}

void send(ShellWindow& window, std::string_view name, const core::Json& payload) {
  window.shell->deliver_event(window, name, core::to_compact(payload));
}

void reset(DragState& drag) {
  drag.active = false;
  drag.requests.clear();
  drag.paths.clear();
}

gboolean send_deferred_leave(gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  window->drag.deferred_leave = 0;
  reset(window->drag);
  send(*window, "kelto://drag-leave", nullptr);
  return G_SOURCE_REMOVE;
}

void cancel_deferred_leave(DragState& drag) {
  if (drag.deferred_leave) g_source_remove(drag.deferred_leave);
  drag.deferred_leave = 0;
}

// Copy where the source offers it: a move would let the source delete its files.
GdkDragAction chosen_action(GdkDragContext* context) {
  GdkDragAction offered = gdk_drag_context_get_actions(context);
  if (offered & GDK_ACTION_COPY) return GDK_ACTION_COPY;
  return gdk_drag_context_get_suggested_action(context);
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!outside_file_drag(context)) return FALSE;
  auto* window = static_cast<ShellWindow*>(data);
  window->nudges_left = 0;
  cancel_deferred_leave(window->drag);
  window->drag.x = x;
  window->drag.y = y;
  gdk_drag_status(context, chosen_action(context), time);
  if (!window->drag.active) {
    window->drag.active = true;
    window->drag.requests.push_back(DragState::Request::enter);
    gtk_drag_get_data(widget, context, uri_list(), time);
  } else if (window->drag.requests.empty()) {
    send(*window, "kelto://drag-over", core::Json{{"position", position(*window)}});
  }
  return TRUE;
}

// GTK sends the leave just before the drop; a leave counts only when no drop follows it.
void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  if (!window->drag.active || window->drag.deferred_leave) return;
  window->drag.deferred_leave = g_idle_add(send_deferred_leave, window);
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!outside_file_drag(context)) return FALSE;
  auto* window = static_cast<ShellWindow*>(data);
  cancel_deferred_leave(window->drag);
  window->drag.active = true;
  window->drag.x = x;
  window->drag.y = y;
  window->drag.requests.push_back(DragState::Request::drop);
  gtk_drag_get_data(widget, context, uri_list(), time);
  return TRUE;
}

std::vector<std::string> paths_of(GtkSelectionData* selection) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(selection);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                           guint time, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  if (!outside_file_drag(context) || window->drag.requests.empty()) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  DragState::Request request = window->drag.requests.front();
  window->drag.requests.pop_front();
  std::vector<std::string> paths = paths_of(selection);
  if (request == DragState::Request::enter) {
    window->drag.paths = paths;
    send(*window, "kelto://drag-enter", core::Json{{"paths", paths}, {"position", position(*window)}});
    return;
  }
  send(*window, "kelto://drag-drop", core::Json{{"paths", paths}, {"position", position(*window)}});
  // Never delete: TRUE would make the source remove its files.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  reset(window->drag);
}

gboolean nudge_pointer(gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkModifierType buttons{};
  int x = 0, y = 0;
  if (pointer) gdk_window_get_device_position(gdk_get_default_root_window(), pointer, &x, &y, &buttons);
  if (!pointer || window->nudges_left <= 0 || !(buttons & GDK_BUTTON1_MASK) ||
      !gtk_widget_get_visible(window->window)) {
    window->nudge_source = 0;
    window->nudges_left = 0;
    return G_SOURCE_REMOVE;
  }
  // Back and forth, so the pointer ends where it was.
  int step = window->nudges_left % 2 == 0 ? 1 : -1;
  --window->nudges_left;
  gdk_device_warp(pointer, gdk_display_get_default_screen(display), x + step, y);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void GtkShell::Impl::install_drag_drop(ShellWindow& window) {
  g_signal_connect(window.view, "drag-motion", G_CALLBACK(on_drag_motion), &window);
  g_signal_connect(window.view, "drag-leave", G_CALLBACK(on_drag_leave), &window);
  g_signal_connect(window.view, "drag-drop", G_CALLBACK(on_drag_drop), &window);
  g_signal_connect(window.view, "drag-data-received", G_CALLBACK(on_drag_data_received), &window);
}

// A window mapped in the middle of another program's drag becomes its drop target only on the
// source's next motion; small pointer moves bring that motion about. They stop at the first drag
// motion over the window or the release, and after 4 s at the latest: a busy source may take its
// time to begin the drag.
void GtkShell::Impl::start_pointer_nudges(ShellWindow& window) {
  window.nudges_left = 160;
  if (!window.nudge_source) window.nudge_source = g_timeout_add(25, nudge_pointer, &window);
}

}  // namespace shell
