#include "shell/window_focus.hpp"

#include <gdk/gdkx.h>

namespace shell {

namespace {

// _NET_ACTIVE_WINDOW, "source indication" 1: a request of an application on its user's behalf.
void request_activation(GdkWindow* window, guint32 time) {
  GdkDisplay* display = gdk_window_get_display(window);
  GdkScreen* screen = gdk_window_get_screen(window);
  if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) return;
  XClientMessageEvent message{};
  message.type = ClientMessage;
  message.window = GDK_WINDOW_XID(window);
  message.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
  message.format = 32;
  message.data.l[0] = 1;
  message.data.l[1] = static_cast<long>(time);
  XSendEvent(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
             SubstructureRedirectMask | SubstructureNotifyMask, reinterpret_cast<XEvent*>(&message));
}

}  // namespace

void present_with_focus(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) {
    gtk_window_present(window);
    return;
  }
  // GTK would take the time of the last input it saw in our own windows, which may be long past.
  guint32 time = gdk_x11_get_server_time(gdk);
  gdk_x11_window_set_user_time(gdk, time);
  if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP) {
    // Mapped first: only a viewable window can take the focus, and an override-redirect one is
    // viewable as soon as the server has mapped it.
    gtk_widget_show(widget);
    GdkDisplay* display = gdk_window_get_display(gdk);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk), RevertToParent, time);
    gdk_x11_display_error_trap_pop_ignored(display);
  } else {
    request_activation(gdk, time);
  }
  gtk_window_present_with_time(window, time);
}

}  // namespace shell
